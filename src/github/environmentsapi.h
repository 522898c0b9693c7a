#pragma once

// Deployment environments with their protection rules, their deployment
// branch policies, and the users and teams their reviewers name.

#include "github/githubclient.h"
#include "model/environmentrules.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace talvora {

// A required reviewer as GitHub holds it.
struct EnvironmentReviewerEntry
{
    EnvironmentReviewer::Type type = EnvironmentReviewer::Type::user;
    qint64 id = 0;
    QString name; // login or slug

    [[nodiscard]] EnvironmentReviewer reviewer() const { return {type, name}; }
    friend bool operator==(const EnvironmentReviewerEntry &, const EnvironmentReviewerEntry &) = default;
};

// A deployment environment as GitHub answers it.
struct EnvironmentState
{
    QString name;
    QList<EnvironmentReviewerEntry> reviewers;
    bool preventSelfReview = false;
    int waitTimer = 0;
    DeploymentBranchPolicy::Kind policy = DeploymentBranchPolicy::Kind::allBranches;

    friend bool operator==(const EnvironmentState &, const EnvironmentState &) = default;
};

// What a PUT sends: every rule, so the answer can be checked against it.
struct EnvironmentWrite
{
    QList<EnvironmentReviewerEntry> reviewers;
    bool preventSelfReview = false;
    int waitTimer = 0;
    DeploymentBranchPolicy::Kind policy = DeploymentBranchPolicy::Kind::allBranches;
};

// One name pattern of a custom deployment branch policy.
struct BranchPolicyEntry
{
    qint64 id = 0;
    QString name;
    bool tag = false;

    friend bool operator==(const BranchPolicyEntry &, const BranchPolicyEntry &) = default;
};

namespace environmentsapi {

// The environment, or nothing when GitHub has none of that name.
QCoro::Task<std::optional<EnvironmentState>> fetch(GitHubClient client, QString repository, QString name);
// The names of every environment of the repository.
QCoro::Task<QStringList> listNames(GitHubClient client, QString repository);
// Every environment of the repository with its rules.
QCoro::Task<QList<EnvironmentState>> list(GitHubClient client, QString repository);
// Creates or updates the environment; GitHub's answer, as it kept it.
QCoro::Task<EnvironmentState> put(GitHubClient client, QString repository, QString name, EnvironmentWrite rules);

QCoro::Task<QList<BranchPolicyEntry>> listBranchPolicies(GitHubClient client, QString repository, QString environment);
QCoro::Task<BranchPolicyEntry> createBranchPolicy(GitHubClient client, QString repository, QString environment,
                                                  QString pattern, bool tag);
QCoro::Task<> deleteBranchPolicy(GitHubClient client, QString repository, QString environment, qint64 id);

// A user's or a team's id; nothing when GitHub has no such user or team.
QCoro::Task<std::optional<qint64>> userID(GitHubClient client, QString login);
QCoro::Task<std::optional<qint64>> teamID(GitHubClient client, QString organization, QString slug);

// Decoders, for the tests of odd answers.
[[nodiscard]] EnvironmentState environmentFromJson(const QByteArray &body);

} // namespace environmentsapi

} // namespace talvora
