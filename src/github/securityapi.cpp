// The security features of a repository and its Actions permissions.

#include "github/securityapi.h"

#include "model/jsonread.h"

namespace talvora::securityapi {

using namespace Qt::StringLiterals;
using nlohmann::json;
namespace jr = jsonread;

namespace {

// The repository's path and one to three segments after it.
QStringList path(const QString &repository, const QString &first, const QString &second = {}, const QString &third = {})
{
    QStringList segments = GitHubClient::repositoryPath(repository);
    for (const QString *segment : {&first, &second, &third}) {
        if (!segment->isEmpty())
            segments << *segment;
    }
    return segments;
}

// {"status": "enabled"} inside security_and_analysis; absent when the feature is not listed.
std::optional<bool> featureStatus(const json &analysis, const char *feature, const jr::Path &at)
{
    const jr::Path featurePath = at.member(feature);
    const json *entry = jr::optional(analysis, featurePath);
    if (!entry)
        return std::nullopt;
    jr::object(*entry, featurePath);
    const std::optional<QString> status = jr::optionalString(*entry, featurePath.member("status"));
    if (!status)
        return std::nullopt;
    return *status == u"enabled"_s;
}

bool enabledMember(const QByteArray &body)
{
    const json document = jr::parse(body);
    jr::object(document, jr::root);
    return jr::requiredBool(document, jr::root.member("enabled"));
}

} // namespace

QCoro::Task<SecurityAnalysis> fetchSecurityAnalysis(GitHubClient client, QString repository)
{
    const GitHubResponse response =
            co_await client.send("GET"_ba, client.makeURL(GitHubClient::repositoryPath(repository)));
    const json document = jr::parse(response.body);
    jr::object(document, jr::root);
    SecurityAnalysis analysis;
    analysis.isPrivate = jr::requiredBool(document, jr::root.member("private"));
    const jr::Path at = jr::root.member("security_and_analysis");
    const auto found = document.find("security_and_analysis");
    if (found == document.end())
        co_return analysis;
    analysis.visible = true;
    if (found->is_null()) {
        analysis.offered = false;
        co_return analysis;
    }
    jr::object(*found, at);
    analysis.advancedSecurity = featureStatus(*found, "advanced_security", at);
    analysis.secretScanning = featureStatus(*found, secretScanningFeature, at);
    analysis.pushProtection = featureStatus(*found, pushProtectionFeature, at);
    co_return analysis;
}

QCoro::Task<> setSecurityFeature(GitHubClient client, QString repository, QString feature, bool enabled)
{
    json body = json::object();
    body["security_and_analysis"][jr::toStd(feature)]["status"] = enabled ? "enabled" : "disabled";
    co_await client.send("PATCH"_ba, client.makeURL(GitHubClient::repositoryPath(repository)), std::move(body));
}

QCoro::Task<bool> dependabotAlertsEnabled(GitHubClient client, QString repository)
{
    try {
        co_await client.send("GET"_ba, client.makeURL(path(repository, u"vulnerability-alerts"_s)));
    } catch (const GitHubError &error) {
        if (error.statusCode() != 404)
            throw;
        co_return false;
    }
    co_return true;
}

QCoro::Task<> setDependabotAlerts(GitHubClient client, QString repository, bool enabled)
{
    const QUrl url = client.makeURL(path(repository, u"vulnerability-alerts"_s));
    // GitHub takes these PUTs without a body; an empty object keeps a Content-Length on them.
    if (enabled)
        co_await client.send("PUT"_ba, url, json::object());
    else
        co_await client.send("DELETE"_ba, url);
}

QCoro::Task<bool> securityUpdatesEnabled(GitHubClient client, QString repository)
{
    std::optional<GitHubResponse> response;
    try {
        response = co_await client.send("GET"_ba, client.makeURL(path(repository, u"automated-security-fixes"_s)));
    } catch (const GitHubError &error) {
        if (error.statusCode() != 404)
            throw;
    }
    co_return response ? enabledMember(response->body) : false;
}

QCoro::Task<> setSecurityUpdates(GitHubClient client, QString repository, bool enabled)
{
    const QUrl url = client.makeURL(path(repository, u"automated-security-fixes"_s));
    // GitHub takes these PUTs without a body; an empty object keeps a Content-Length on them.
    if (enabled)
        co_await client.send("PUT"_ba, url, json::object());
    else
        co_await client.send("DELETE"_ba, url);
}

QCoro::Task<bool> privateReportingEnabled(GitHubClient client, QString repository)
{
    const GitHubResponse response =
            co_await client.send("GET"_ba, client.makeURL(path(repository, u"private-vulnerability-reporting"_s)));
    co_return enabledMember(response.body);
}

QCoro::Task<> setPrivateReporting(GitHubClient client, QString repository, bool enabled)
{
    const QUrl url = client.makeURL(path(repository, u"private-vulnerability-reporting"_s));
    // GitHub takes these PUTs without a body; an empty object keeps a Content-Length on them.
    if (enabled)
        co_await client.send("PUT"_ba, url, json::object());
    else
        co_await client.send("DELETE"_ba, url);
}

QCoro::Task<ActionsPermissions> fetchActionsPermissions(GitHubClient client, QString repository)
{
    const GitHubResponse response =
            co_await client.send("GET"_ba, client.makeURL(path(repository, u"actions"_s, u"permissions"_s)));
    const json document = jr::parse(response.body);
    jr::object(document, jr::root);
    ActionsPermissions permissions;
    permissions.enabled = jr::requiredBool(document, jr::root.member("enabled"));
    permissions.allowedActions = jr::optionalString(document, jr::root.member("allowed_actions")).value_or(QString());
    co_return permissions;
}

QCoro::Task<> setAllowedActions(GitHubClient client, QString repository, bool enabled, QString allowedActions)
{
    json body = json::object();
    body["enabled"] = enabled;
    body["allowed_actions"] = jr::toStd(allowedActions);
    co_await client.send("PUT"_ba, client.makeURL(path(repository, u"actions"_s, u"permissions"_s)), std::move(body));
}

QCoro::Task<WorkflowPermissions> fetchWorkflowPermissions(GitHubClient client, QString repository)
{
    const GitHubResponse response = co_await client.send(
            "GET"_ba, client.makeURL(path(repository, u"actions"_s, u"permissions"_s, u"workflow"_s)));
    const json document = jr::parse(response.body);
    jr::object(document, jr::root);
    WorkflowPermissions permissions;
    permissions.defaultPermissions = jr::requiredString(document, jr::root.member("default_workflow_permissions"));
    permissions.canApprovePullRequestReviews =
            jr::requiredBool(document, jr::root.member("can_approve_pull_request_reviews"));
    co_return permissions;
}

QCoro::Task<> setWorkflowPermissions(GitHubClient client, QString repository, std::optional<QString> defaultPermissions,
                                     std::optional<bool> canApprovePullRequestReviews)
{
    json body = json::object();
    if (defaultPermissions)
        body["default_workflow_permissions"] = jr::toStd(*defaultPermissions);
    if (canApprovePullRequestReviews)
        body["can_approve_pull_request_reviews"] = *canApprovePullRequestReviews;
    co_await client.send("PUT"_ba, client.makeURL(path(repository, u"actions"_s, u"permissions"_s, u"workflow"_s)),
                         std::move(body));
}

} // namespace talvora::securityapi
