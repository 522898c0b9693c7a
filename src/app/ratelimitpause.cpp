#include "app/ratelimitpause.h"

#include <qcoro/qcorosignal.h>

#include <algorithm>

namespace talvora {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

RateLimitPause::RateLimitPause(std::shared_ptr<WaitClock> clock) : m_clock(std::move(clock))
{ }

QString RateLimitPause::exhaustedText(const QDateTime &until)
{
    return quotaExhaustedText(until);
}

QCoro::Task<> RateLimitPause::beforeSend()
{
    // Held by the caller's client for as long as the call lasts.
    while (!m_closed && m_resumesAt)
        co_await qCoro(this, &RateLimitPause::resumed);
    if (m_closed)
        throw NotSentError(*m_closed);
}

void RateLimitPause::close(const QString &text)
{
    if (m_closed)
        return;
    m_closed = text;
    // A sleeper still running wakes later to nothing: the countdown ends now.
    if (m_resumesAt) {
        m_resumesAt.reset();
        Q_EMIT resumesAtChanged();
    }
    Q_EMIT closedChanged();
    Q_EMIT resumed(); // lanes held by a pause learn it at once
}

void RateLimitPause::rateLimited(const RateLimitError &error, int attempt)
{
    // Refused, so not stored: after a close it is simply not sent again.
    if (m_closed)
        throw NotSentError(*m_closed);
    if (attempt >= maxAttempts)
        throw error;

    const QDateTime now = m_clock->now();
    milliseconds wait = error.wait(now);
    if (attempt >= 2)
        wait = std::max<milliseconds>(wait, backoffStart * (1LL << (attempt - 2)));
    const QDateTime until = now.addMSecs(wait.count());
    if (wait > longestWait) {
        close(exhaustedText(until));
        throw NotSentError(*m_closed);
    }
    if (wait.count() <= 0 && !m_resumesAt)
        return; // asked to try again right away
    if (!m_resumesAt || until > *m_resumesAt) {
        m_resumesAt = until;
        Q_EMIT resumesAtChanged();
    }
    if (!m_sleeping)
        sleepUntilDue(shared_from_this());
}

QCoro::Task<> RateLimitPause::sleepUntilDue(std::shared_ptr<RateLimitPause> self)
{
    // One sleeper per pause; a later, longer wait only moves its end.
    self->m_sleeping = true;
    while (self->m_resumesAt && !self->m_closed) {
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

} // namespace talvora
