#pragma once

// GitHub's rate limits as the client sees them: the quota headers of an
// answer, the error a rate-limited answer becomes, and the hook through which
// a caller makes the client wait and send a rate-limited request again.

#include "github/githuberror.h"

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace talvora {

// The primary quota from an answer's "x-ratelimit-limit", "-remaining" and
// "-reset" headers.
struct ApiQuota
{
    int limit = 0;
    int remaining = 0;
    QDateTime resetAt; // UTC

    friend bool operator==(const ApiQuota &, const ApiQuota &) = default;
};

// What is known after `answer` when `known` was known before. Answers of
// parallel requests arrive in any order: within one window (same limit and
// reset) the lowest remaining count is the newest, so an answer sent earlier
// but read later never raises it. A new window replaces the old one.
[[nodiscard]] ApiQuota laterQuota(const std::optional<ApiQuota> &known, const ApiQuota &answer);

// A 403 or 429 answer that GitHub gave because of a rate limit, primary or
// secondary, with what it said about when to try again.
class RateLimitError : public GitHubError
{
public:
    RateLimitError(int statusCode, QString message, std::optional<std::chrono::seconds> retryAfter,
                   std::optional<ApiQuota> quota);

    // The "retry-after" header, when the answer had one.
    [[nodiscard]] std::optional<std::chrono::seconds> retryAfter() const noexcept { return m_retryAfter; }
    // The quota headers of the answer, when it had them.
    [[nodiscard]] const std::optional<ApiQuota> &quota() const noexcept { return m_quota; }

    // GitHub's rule for the wait, counted from `now` (when the answer came):
    // "retry-after" seconds; else, with no request left, until the reset;
    // else one minute.
    [[nodiscard]] std::chrono::milliseconds wait(const QDateTime &now) const;

    static constexpr std::chrono::seconds defaultWait{60};

private:
    std::optional<std::chrono::seconds> m_retryAfter;
    std::optional<ApiQuota> m_quota;
};

// Consulted by the client around every request it sends. The apply engine
// uses one per run, so every lane of the run honours the same pause.
class RequestGate
{
public:
    virtual ~RequestGate() = default;
    // Before each sending of a request, re-sends included: suspends while
    // requests must wait; throws when they must not be sent at all.
    virtual QCoro::Task<> beforeSend() = 0;
    // A request was answered with a rate limit on its `attempt`th sending
    // (from 1). Returns to have it sent again (after beforeSend), or throws.
    virtual void rateLimited(const RateLimitError &error, int attempt) = 0;
};

using QuotaObserver = std::function<void(const ApiQuota &)>;

// "HH:MM" of a point in time on the device's clock face (local time zone, 24-hour).
[[nodiscard]] QString localClockTime(const QDateTime &time);
// "Límite de la API agotado hasta las HH:MM." for a quota that is used up until `until`.
[[nodiscard]] QString quotaExhaustedText(const QDateTime &until);

} // namespace talvora
