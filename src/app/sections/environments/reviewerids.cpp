#include "app/sections/environments/reviewerids.h"

#include "app/ratelimitpause.h"
#include "app/section.h"
#include "github/environmentsapi.h"

#include <QPointer>

#include <qcoro/qcorotimer.h>

namespace talvora {

using namespace Qt::StringLiterals;

QCoro::Task<ReviewerIds::Answer> ReviewerIds::lookup(GitHubClient client, EnvironmentReviewer reviewer,
                                                     QString organization)
{
    const bool team = reviewer.type == EnvironmentReviewer::Type::team;
    const QString name = reviewer.name.trimmed();
    const QString key = team ? u"team:"_s + organization.toCaseFolded() + u'/' + name.toCaseFolded()
                             : u"user:"_s + name.toCaseFolded();
    // Polled: awaiting a signal that several lanes wait on is not safe with
    // this QCoro (a queued wake-up can reach a waiter already gone).
    const QPointer<ReviewerIds> self(this);
    while (self && self->m_pending.contains(key))
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    if (!self)
        co_return Answer{std::nullopt, RateLimitPause::stoppedText};
    if (const auto found = m_answers.constFind(key); found != m_answers.cend())
        co_return *found;

    m_pending.insert(key);
    Answer answer;
    try {
        if (team)
            answer.id = co_await environmentsapi::teamID(client, organization, name);
        else
            answer.id = co_await environmentsapi::userID(client, name);
    } catch (...) {
        answer.failure = currentErrorText();
    }
    if (self) {
        m_pending.remove(key);
        m_answers.insert(key, answer);
    }
    co_return answer;
}

QString ReviewerIds::missingText(const EnvironmentReviewer &reviewer, const QString &organization)
{
    if (reviewer.type == EnvironmentReviewer::Type::team)
        return u"No existe el equipo «"_s + reviewer.name.trimmed() + u"» en «"_s + organization + u"»."_s;
    return u"No existe el usuario «"_s + reviewer.name.trimmed() + u"»."_s;
}

} // namespace talvora
