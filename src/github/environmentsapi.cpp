#include "github/environmentsapi.h"

#include "github/githuberror.h"
#include "model/jsonread.h"

namespace talvora::environmentsapi {

using namespace Qt::StringLiterals;
using nlohmann::json;
namespace jr = jsonread;

namespace {

// GitHub's largest page; a repository rarely has more environments or patterns.
constexpr int perPage = 100;
constexpr int maxPages = 20;

QStringList environmentPath(const QString &repository, const QString &name)
{
    if (name.trimmed().isEmpty())
        throw GitHubError(0, GitHubClient::blankEnvironmentMessage);
    return GitHubClient::repositoryPath(repository) << u"environments"_s << name;
}

EnvironmentState stateFromJson(const json &value, const jr::Path &path)
{
    jr::object(value, path);
    EnvironmentState state;
    state.name = jr::requiredString(value, path.member("name"));
    const jr::Path rulesPath = path.member("protection_rules");
    if (const json *rules = jr::optional(value, rulesPath)) {
        qsizetype index = 0;
        for (const json &rule : jr::array(*rules, rulesPath)) {
            const jr::Path rulePath = rulesPath.element(index++);
            jr::object(rule, rulePath);
            const QString type = jr::requiredString(rule, rulePath.member("type"));
            if (type == u"wait_timer"_s) {
                state.waitTimer = int(jr::requiredInteger(rule, rulePath.member("wait_timer")));
            } else if (type == u"required_reviewers"_s) {
                state.preventSelfReview =
                        jr::optionalBool(rule, rulePath.member("prevent_self_review")).value_or(false);
                const jr::Path listPath = rulePath.member("reviewers");
                const json *list = jr::optional(rule, listPath);
                qsizetype r = 0;
                for (const json &entry : list ? jr::array(*list, listPath) : json::array()) {
                    const jr::Path entryPath = listPath.element(r++);
                    jr::object(entry, entryPath);
                    const QString kind = jr::requiredString(entry, entryPath.member("type"));
                    const jr::Path whoPath = entryPath.member("reviewer");
                    const json &who = jr::object(jr::required(entry, whoPath), whoPath);
                    EnvironmentReviewerEntry reviewer;
                    reviewer.id = jr::requiredInteger(who, whoPath.member("id"));
                    if (kind == u"Team"_s) {
                        reviewer.type = EnvironmentReviewer::Type::team;
                        reviewer.name = jr::requiredString(who, whoPath.member("slug"));
                    } else {
                        reviewer.name = jr::requiredString(who, whoPath.member("login"));
                    }
                    state.reviewers.append(reviewer);
                }
            }
        }
    }
    const jr::Path policyPath = path.member("deployment_branch_policy");
    if (const json *policy = jr::optional(value, policyPath); policy && !policy->is_null()) {
        jr::object(*policy, policyPath);
        if (jr::optionalBool(*policy, policyPath.member("protected_branches")).value_or(false))
            state.policy = DeploymentBranchPolicy::Kind::protectedBranches;
        else if (jr::optionalBool(*policy, policyPath.member("custom_branch_policies")).value_or(false))
            state.policy = DeploymentBranchPolicy::Kind::custom;
    }
    return state;
}

BranchPolicyEntry policyFromJson(const json &value, const jr::Path &path)
{
    jr::object(value, path);
    const std::optional<QString> type = jr::optionalString(value, path.member("type"));
    return BranchPolicyEntry{jr::requiredInteger(value, path.member("id")),
                             jr::requiredString(value, path.member("name")), type == u"tag"_s};
}

// Every page of a listing answered as {total_count, <key>: [...]}.
template<typename T>
QCoro::Task<QList<T>> listAll(GitHubClient client, QStringList path, const char *key,
                              T (*decode)(const json &, const jr::Path &))
{
    QList<T> all;
    for (int page = 1; page <= maxPages; ++page) {
        // Built before the co_await: GCC 12 miscompiles these initializers inside it.
        GitHubClient::QueryItems query;
        query.append({u"per_page"_s, QString::number(perPage)});
        query.append({u"page"_s, QString::number(page)});
        const QUrl url = client.makeURL(path, query);
        const GitHubResponse response = co_await client.send(QByteArray("GET"), url);
        const json value = jr::parse(response.body);
        jr::object(value, jr::root);
        const qint64 total = jr::requiredInteger(value, jr::root.member("total_count"));
        const jr::Path listPath = jr::root.member(key);
        const json &list = jr::array(jr::required(value, listPath), listPath);
        qsizetype index = 0;
        for (const json &entry : list)
            all.append(decode(entry, listPath.element(index++)));
        if (qsizetype(list.size()) < perPage || all.size() >= total)
            break;
    }
    co_return all;
}

template<typename Call>
QCoro::Task<std::optional<qint64>> idUnless404(Call call)
{
    try {
        const GitHubResponse response = co_await call();
        const json value = jr::parse(response.body);
        co_return jr::requiredInteger(jr::object(value, jr::root), jr::root.member("id"));
    } catch (const GitHubError &error) {
        if (error.statusCode() != 404)
            throw;
    }
    co_return std::nullopt;
}

} // namespace

EnvironmentState environmentFromJson(const QByteArray &body)
{
    return stateFromJson(jr::parse(body), jr::root);
}

QCoro::Task<std::optional<EnvironmentState>> fetch(GitHubClient client, QString repository, QString name)
{
    const QUrl url = client.makeURL(environmentPath(repository, name));
    GitHubResponse response;
    try {
        response = co_await client.send(QByteArray("GET"), url);
    } catch (const GitHubError &error) {
        if (error.statusCode() != 404)
            throw;
        co_return std::nullopt;
    }
    co_return environmentFromJson(response.body);
}

QCoro::Task<QStringList> listNames(GitHubClient client, QString repository)
{
    co_return co_await listAll<QString>(client, GitHubClient::repositoryPath(repository) << u"environments"_s,
                                        "environments", [](const json &entry, const jr::Path &path) {
                                            return jr::requiredString(jr::object(entry, path), path.member("name"));
                                        });
}

QCoro::Task<QList<EnvironmentState>> list(GitHubClient client, QString repository)
{
    co_return co_await listAll<EnvironmentState>(client, GitHubClient::repositoryPath(repository) << u"environments"_s,
                                                 "environments", stateFromJson);
}

QCoro::Task<EnvironmentState> put(GitHubClient client, QString repository, QString name, EnvironmentWrite rules)
{
    json reviewers = json::array();
    for (const EnvironmentReviewerEntry &reviewer : rules.reviewers) {
        reviewers.push_back(json{{"type", reviewer.type == EnvironmentReviewer::Type::team ? "Team" : "User"},
                                 {"id", reviewer.id}});
    }
    json body{{"wait_timer", rules.waitTimer}, {"reviewers", std::move(reviewers)}};
    // Only with reviewers: an older server without the switch refuses the key,
    // and without reviewers it means nothing.
    if (!rules.reviewers.isEmpty())
        body["prevent_self_review"] = rules.preventSelfReview;
    if (rules.policy == DeploymentBranchPolicy::Kind::allBranches) {
        body["deployment_branch_policy"] = nullptr;
    } else {
        const bool custom = rules.policy == DeploymentBranchPolicy::Kind::custom;
        body["deployment_branch_policy"] = json{{"protected_branches", !custom}, {"custom_branch_policies", custom}};
    }
    const QUrl url = client.makeURL(environmentPath(repository, name));
    const GitHubResponse response = co_await client.send(QByteArray("PUT"), url, std::move(body));
    co_return environmentFromJson(response.body);
}

QCoro::Task<QList<BranchPolicyEntry>> listBranchPolicies(GitHubClient client, QString repository, QString environment)
{
    co_return co_await listAll<BranchPolicyEntry>(
            client, environmentPath(repository, environment) << u"deployment-branch-policies"_s, "branch_policies",
            policyFromJson);
}

QCoro::Task<BranchPolicyEntry> createBranchPolicy(GitHubClient client, QString repository, QString environment,
                                                  QString pattern, bool tag)
{
    const QStringList path = environmentPath(repository, environment) << u"deployment-branch-policies"_s;
    json body{{"name", jr::toStd(pattern)}, {"type", tag ? "tag" : "branch"}};
    const QUrl url = client.makeURL(path);
    const GitHubResponse response = co_await client.send(QByteArray("POST"), url, std::move(body));
    co_return policyFromJson(jr::parse(response.body), jr::root);
}

QCoro::Task<> deleteBranchPolicy(GitHubClient client, QString repository, QString environment, qint64 id)
{
    const QStringList path = environmentPath(repository, environment)
            << u"deployment-branch-policies"_s << QString::number(id);
    const QUrl url = client.makeURL(path);
    co_await client.send(QByteArray("DELETE"), url);
}

QCoro::Task<std::optional<qint64>> userID(GitHubClient client, QString login)
{
    const QUrl url = client.makeURL({u"users"_s, login});
    co_return co_await idUnless404([&] { return client.send(QByteArray("GET"), url); });
}

QCoro::Task<std::optional<qint64>> teamID(GitHubClient client, QString organization, QString slug)
{
    const QUrl url = client.makeURL({u"orgs"_s, organization, u"teams"_s, slug});
    co_return co_await idUnless404([&] { return client.send(QByteArray("GET"), url); });
}

} // namespace talvora::environmentsapi
