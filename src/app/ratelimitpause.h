#pragma once

#include "app/waitclock.h"
#include "github/ratelimit.h"
#include "model/error.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace talvora {

// What a request fails with once the run has closed its gate: it never
// reached GitHub.
class NotSentError : public Error
{
public:
    using Error::Error;
};

// The one pause shared by the lanes of an apply run. A rate-limited request
// pauses every lane (a lane consults the pause before each request) until the
// wait GitHub asked for has passed, then goes out again unchanged. A wait
// longer than longestWait is not waited out: the run is then exhausted. The
// user may also stop the run. Either way the gate closes for good, and every
// request still to be sent fails at once without reaching GitHub; requests
// already on their way are left to finish.
class RateLimitPause final : public QObject, public RequestGate, public std::enable_shared_from_this<RateLimitPause>
{
    Q_OBJECT
public:
    static constexpr std::chrono::minutes longestWait{15};
    // Rate-limited answers to one request before it is given up.
    static constexpr int maxAttempts = 5;
    // The least wait after the second and later rate-limited answers to one
    // request, doubling each time: GitHub asks for longer waits when the
    // limit keeps being hit.
    static constexpr std::chrono::seconds backoffStart{60};

    explicit RateLimitPause(std::shared_ptr<WaitClock> clock);

    QCoro::Task<> beforeSend() override;
    void rateLimited(const RateLimitError &error, int attempt) override;

    // When the lanes may send again; absent while they may send now.
    [[nodiscard]] const std::optional<QDateTime> &resumesAt() const noexcept { return m_resumesAt; }
    // The text unsent lines fail with, once the gate closed.
    [[nodiscard]] const std::optional<QString> &closed() const noexcept { return m_closed; }

    // Closes the gate with `text` (stoppedText for a stop) unless it is closed
    // already; a pause in progress ends at once.
    void close(const QString &text);

    // "Límite de la API agotado hasta las HH:MM." for the end of a wait.
    [[nodiscard]] static QString exhaustedText(const QDateTime &until);
    static inline const QString stoppedText = QStringLiteral("Detenido antes de enviarse.");

Q_SIGNALS:
    void resumesAtChanged();
    void closedChanged();
    void resumed();

private:
    static QCoro::Task<> sleepUntilDue(std::shared_ptr<RateLimitPause> self);

    std::shared_ptr<WaitClock> m_clock;
    std::optional<QDateTime> m_resumesAt;
    std::optional<QString> m_closed;
    bool m_sleeping = false;
};

} // namespace talvora
