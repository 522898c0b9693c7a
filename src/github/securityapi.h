#pragma once

// A repository's security features and its Actions permissions: each read
// and each write is one documented request. The callers decide what to
// write; nothing here writes without being asked to.

#include "github/githubclient.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace talvora::securityapi {

// The security part of GET /repos/{owner}/{repo}.
struct SecurityAnalysis
{
    bool isPrivate = false;
    // "security_and_analysis" is null: the repository's plan or server has none.
    bool offered = true;
    // The member was in the answer at all (GitHub shows it to admins only).
    bool visible = false;
    // "advanced_security" (listed for private repositories); secret scanning and its push
    // protection need it there.
    std::optional<bool> advancedSecurity;
    std::optional<bool> secretScanning; // absent: not in the answer
    std::optional<bool> pushProtection;

    friend bool operator==(const SecurityAnalysis &, const SecurityAnalysis &) = default;
};

// GET …/actions/permissions
struct ActionsPermissions
{
    bool enabled = true;
    QString allowedActions; // "all", "local_only", "selected"; empty while Actions is off

    friend bool operator==(const ActionsPermissions &, const ActionsPermissions &) = default;
};

// GET …/actions/permissions/workflow
struct WorkflowPermissions
{
    QString defaultPermissions; // "read" or "write"
    bool canApprovePullRequestReviews = false;

    friend bool operator==(const WorkflowPermissions &, const WorkflowPermissions &) = default;
};

// The names GitHub gives the features in "security_and_analysis".
inline constexpr const char *secretScanningFeature = "secret_scanning";
inline constexpr const char *pushProtectionFeature = "secret_scanning_push_protection";

QCoro::Task<SecurityAnalysis> fetchSecurityAnalysis(GitHubClient client, QString repository);
// PATCH /repos/{owner}/{repo} with that one feature's status.
QCoro::Task<> setSecurityFeature(GitHubClient client, QString repository, QString feature, bool enabled);

// GET …/vulnerability-alerts: 204 on, 404 off.
QCoro::Task<bool> dependabotAlertsEnabled(GitHubClient client, QString repository);
QCoro::Task<> setDependabotAlerts(GitHubClient client, QString repository, bool enabled); // PUT / DELETE

// GET …/automated-security-fixes: {enabled}; 404 while the alerts are off.
QCoro::Task<bool> securityUpdatesEnabled(GitHubClient client, QString repository);
QCoro::Task<> setSecurityUpdates(GitHubClient client, QString repository, bool enabled);

// GET …/private-vulnerability-reporting: {enabled}. Throws GitHub's refusal
// where the repository does not offer it.
QCoro::Task<bool> privateReportingEnabled(GitHubClient client, QString repository);
QCoro::Task<> setPrivateReporting(GitHubClient client, QString repository, bool enabled);

QCoro::Task<ActionsPermissions> fetchActionsPermissions(GitHubClient client, QString repository);
// PUT …/actions/permissions; `enabled` is sent as read, so Actions is never switched on or off here.
QCoro::Task<> setAllowedActions(GitHubClient client, QString repository, bool enabled, QString allowedActions);

QCoro::Task<WorkflowPermissions> fetchWorkflowPermissions(GitHubClient client, QString repository);
// PUT …/actions/permissions/workflow with only the members given.
QCoro::Task<> setWorkflowPermissions(GitHubClient client, QString repository, std::optional<QString> defaultPermissions,
                                     std::optional<bool> canApprovePullRequestReviews);

} // namespace talvora::securityapi
