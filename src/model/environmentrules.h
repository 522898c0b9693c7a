#pragma once

// Deployment environments a preset makes the same on every repository: their
// required reviewers (by name, turned into GitHub's ids when applied), the
// self-review switch, the wait timer and the deployment branch policy.

#include <QList>
#include <QString>
#include <QStringList>

namespace talvora {

struct EnvironmentReviewer
{
    enum class Type { user, team };

    Type type = Type::user;
    QString name; // a user's login, or a team's slug in the repository's organization

    // "alice" or "equipo «deploy»", as lines and confirmations name it.
    [[nodiscard]] QString displayName() const;
    // Logins and slugs are matched without case, as GitHub does.
    [[nodiscard]] bool sameAs(const EnvironmentReviewer &other) const;

    friend bool operator==(const EnvironmentReviewer &, const EnvironmentReviewer &) = default;
};

struct DeploymentBranchPolicy
{
    enum class Kind { allBranches, protectedBranches, custom };

    Kind kind = Kind::allBranches;
    QStringList branchPatterns; // custom only
    QStringList tagPatterns; // custom only

    // "todas las ramas", "solo ramas protegidas", "ramas y etiquetas elegidas"
    [[nodiscard]] static QString kindText(Kind kind);

    friend bool operator==(const DeploymentBranchPolicy &, const DeploymentBranchPolicy &) = default;
};

struct DeploymentEnvironment
{
    static constexpr int maxReviewers = 6;
    static constexpr int maxWaitTimer = 43200; // minutes: 30 days

    QString name;
    QList<EnvironmentReviewer> reviewers;
    bool preventSelfReview = false;
    int waitTimer = 0; // minutes
    DeploymentBranchPolicy branchPolicy;

    friend bool operator==(const DeploymentEnvironment &, const DeploymentEnvironment &) = default;
};

struct EnvironmentsSettings
{
    QList<DeploymentEnvironment> environments;
    // "Exactamente como el preset": a run may also remove and lower what the
    // preset does not name, once the confirmation has named it. Otherwise a
    // run only adds.
    bool exact = false;

    friend bool operator==(const EnvironmentsSettings &, const EnvironmentsSettings &) = default;
};

// What keeps the section from being applied, in Spanish; empty when none.
[[nodiscard]] QStringList environmentProblems(const EnvironmentsSettings &settings);

[[nodiscard]] size_t qHash(const EnvironmentsSettings &settings, size_t seed = 0) noexcept;

} // namespace talvora
