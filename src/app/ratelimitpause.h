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

// The wait GitHub asked for, shared by everything that sends for one
// connection: every run and every preview. While it lasts none of them
// sends; when it ends they all go on. Owned by AppState, one per connection.
class ConnectionPause final : public QObject, public std::enable_shared_from_this<ConnectionPause>
{
    Q_OBJECT
public:
    explicit ConnectionPause(std::shared_ptr<WaitClock> clock);

    [[nodiscard]] WaitClock &clock() const noexcept { return *m_clock; }
    // Only before anything waits on it (tests set theirs first).
    void setWaitClock(std::shared_ptr<WaitClock> clock);

    // When requests may be sent again; absent while they may be sent now.
    [[nodiscard]] const std::optional<QDateTime> &resumesAt() const noexcept { return m_resumesAt; }
    // Nothing is sent before `until`; a later wait only moves the end.
    void pauseUntil(const QDateTime &until);

Q_SIGNALS:
    void resumesAtChanged();
    void resumed();

private:
    static QCoro::Task<> sleepUntilDue(std::shared_ptr<ConnectionPause> self);

    std::shared_ptr<WaitClock> m_clock;
    std::optional<QDateTime> m_resumesAt;
    bool m_sleeping = false;
};

// The gate of one apply run, removal run or preview. Before each request it
// waits out the connection's pause; a rate-limited answer pauses the whole
// connection until the wait GitHub asked for has passed, then the request
// goes out again unchanged. A wait longer than longestWait is not waited
// out: this run is then exhausted. The user may also stop the run. Either
// way this gate (and only this one) closes for good, and every request of
// the run still to be sent fails at once without reaching GitHub; requests
// already on their way are left to finish.
class RateLimitPause final : public QObject, public RequestGate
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

    explicit RateLimitPause(std::shared_ptr<ConnectionPause> connection);

    QCoro::Task<> beforeSend() override;
    void rateLimited(const RateLimitError &error, int attempt) override;

    // While the gate is open: when the connection's pause ends; absent while
    // requests may be sent now.
    [[nodiscard]] std::optional<QDateTime> resumesAt() const;
    // The text unsent lines fail with, once the gate closed.
    [[nodiscard]] const std::optional<QString> &closed() const noexcept { return m_closed; }

    // Closes the gate with `text` (stoppedText for a stop) unless it is closed
    // already; its requests held by a pause give up at once. The
    // connection's pause goes on for everything else.
    void close(const QString &text);

    // "Límite de la API agotado hasta las HH:MM." for the end of a wait.
    [[nodiscard]] static QString exhaustedText(const QDateTime &until);
    static inline const QString stoppedText = QStringLiteral("Detenido antes de enviarse.");

Q_SIGNALS:
    void resumesAtChanged();
    void closedChanged();
    // The connection's pause ended or the gate closed: held requests look again.
    void wake();

private:
    std::shared_ptr<ConnectionPause> m_connection;
    std::optional<QString> m_closed;
};

} // namespace talvora
