#include "app/ratelimitpause.h"

#include <qcoro/qcorosignal.h>

#include <algorithm>

namespace talvora {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

// ---------------------------------------------------------------------------
// ConnectionPause

ConnectionPause::ConnectionPause(std::shared_ptr<WaitClock> clock) : m_clock(std::move(clock))
{ }

void ConnectionPause::setWaitClock(std::shared_ptr<WaitClock> clock)
{
    if (clock)
        m_clock = std::move(clock);
}

void ConnectionPause::pauseUntil(const QDateTime &until)
{
    if (m_resumesAt && until <= *m_resumesAt)
        return;
    m_resumesAt = until;
    Q_EMIT resumesAtChanged();
    if (!m_sleeping)
        sleepUntilDue(shared_from_this());
}

QCoro::Task<> ConnectionPause::sleepUntilDue(std::shared_ptr<ConnectionPause> self)
{
    // One sleeper per pause; a later, longer wait only moves its end.
    self->m_sleeping = true;
    while (self->m_resumesAt) {
        const qint64 left = self->m_clock->now().msecsTo(*self->m_resumesAt);
        if (left <= 0)
            break;
        co_await self->m_clock->sleepFor(milliseconds(left));
    }
    self->m_sleeping = false;
    if (self->m_resumesAt) {
        self->m_resumesAt.reset();
        Q_EMIT self->resumesAtChanged();
    }
    Q_EMIT self->resumed();
}

// ---------------------------------------------------------------------------
// RateLimitPause

RateLimitPause::RateLimitPause(std::shared_ptr<ConnectionPause> connection) : m_connection(std::move(connection))
{
    // Queued handlers die with the gate: a pause that outlives the run never reaches it.
    connect(m_connection.get(), &ConnectionPause::resumesAtChanged, this, [this] {
        if (!m_closed)
            Q_EMIT resumesAtChanged();
    });
    connect(m_connection.get(), &ConnectionPause::resumed, this, &RateLimitPause::wake);
}

QString RateLimitPause::exhaustedText(const QDateTime &until)
{
    return quotaExhaustedText(until);
}

std::optional<QDateTime> RateLimitPause::resumesAt() const
{
    return m_closed ? std::nullopt : m_connection->resumesAt();
}

QCoro::Task<> RateLimitPause::beforeSend()
{
    // Held by the caller's client for as long as the call lasts.
    while (!m_closed && m_connection->resumesAt())
        co_await qCoro(this, &RateLimitPause::wake);
    if (m_closed)
        throw NotSentError(*m_closed);
}

void RateLimitPause::close(const QString &text)
{
    if (m_closed)
        return;
    const bool counting = m_connection->resumesAt().has_value();
    m_closed = text;
    if (counting)
        Q_EMIT resumesAtChanged(); // this run's countdown ends now
    Q_EMIT closedChanged();
    Q_EMIT wake(); // requests held by a pause learn it at once
}

void RateLimitPause::rateLimited(const RateLimitError &error, int attempt)
{
    // Refused, so not stored: after a close it is simply not sent again.
    if (m_closed)
        throw NotSentError(*m_closed);
    if (attempt >= maxAttempts)
        throw error;

    const QDateTime now = m_connection->clock().now();
    milliseconds wait = error.wait(now);
    if (attempt >= 2)
        wait = std::max<milliseconds>(wait, backoffStart * (1LL << (attempt - 2)));
    const QDateTime until = now.addMSecs(wait.count());
    if (wait > longestWait) {
        close(exhaustedText(until));
        throw NotSentError(*m_closed);
    }
    if (wait.count() <= 0)
        return; // asked to try again right away (after any pause in progress)
    m_connection->pauseUntil(until);
}

} // namespace talvora
