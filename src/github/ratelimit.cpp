#include "github/ratelimit.h"

namespace talvora {

ApiQuota laterQuota(const std::optional<ApiQuota> &known, const ApiQuota &answer)
{
    const bool sameWindow = known && known->limit == answer.limit && known->resetAt == answer.resetAt;
    return sameWindow && known->remaining < answer.remaining ? *known : answer;
}

using namespace Qt::StringLiterals;

namespace {

QString describeRateLimit(int statusCode, const QString &message, const std::optional<std::chrono::seconds> &retryAfter,
                          const std::optional<ApiQuota> &quota)
{
    // An exhausted hourly quota is known to last until its reset: say until when.
    if (!retryAfter && quota && quota->remaining == 0 && quota->resetAt.isValid())
        return quotaExhaustedText(quota->resetAt);
    return u"GitHub limitó las peticiones ("_s + QString::number(statusCode) + u"): "_s + message;
}

} // namespace

RateLimitError::RateLimitError(int statusCode, QString message, std::optional<std::chrono::seconds> retryAfter,
                               std::optional<ApiQuota> quota)
    : GitHubError(statusCode, message, describeRateLimit(statusCode, message, retryAfter, quota)),
      m_retryAfter(retryAfter),
      m_quota(std::move(quota))
{ }

std::chrono::milliseconds RateLimitError::wait(const QDateTime &now) const
{
    using namespace std::chrono;
    if (m_retryAfter)
        return std::max(milliseconds(0), duration_cast<milliseconds>(*m_retryAfter));
    if (m_quota && m_quota->remaining == 0 && m_quota->resetAt.isValid()) {
        return milliseconds(std::max<qint64>(0, now.msecsTo(m_quota->resetAt)));
    }
    return defaultWait;
}

QString quotaExhaustedText(const QDateTime &until)
{
    return u"Límite de la API agotado hasta las "_s + localClockTime(until) + u"."_s;
}

QString localClockTime(const QDateTime &time)
{
    return time.toLocalTime().toString(u"HH:mm"_s);
}

} // namespace talvora
