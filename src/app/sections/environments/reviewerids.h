#pragma once

#include "github/githubclient.h"
#include "model/environmentrules.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace talvora {

// The ids of the reviewers a run names, looked up once per run: a user by
// login, a team by organization and slug. A lane asking for a name whose
// lookup is on its way waits for that answer instead of asking again. A
// QObject only so that a waiting lane can tell it is gone.
class ReviewerIds final : public QObject
{
    Q_OBJECT
public:
    struct Answer
    {
        std::optional<qint64> id; // absent: no such user or team, or the lookup failed
        QString failure; // the lookup failed: why, in Spanish
    };

    // `organization` is the repository's owner; only teams use it.
    QCoro::Task<Answer> lookup(GitHubClient client, EnvironmentReviewer reviewer, QString organization);

    // "No existe el usuario «x»." or "No existe el equipo «x» en «org»."
    [[nodiscard]] static QString missingText(const EnvironmentReviewer &reviewer, const QString &organization);

private:
    QHash<QString, Answer> m_answers;
    QSet<QString> m_pending;
};

} // namespace talvora
