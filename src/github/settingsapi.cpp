// Pull-request settings, Pages and the branch a Pages site is published from.

#include "github/githubclient.h"

#include "model/blanks.h"
#include "model/jsonread.h"

namespace talvora {

using namespace Qt::StringLiterals;

namespace {

std::string policyText(PullRequestCreationPolicy policy)
{
    return jsonread::toStd(rawValue(policy));
}

// A branch name as path segments: split at every "/", empty pieces dropped.
QStringList branchSegments(const QString &branch)
{
    return branch.split(u'/', Qt::SkipEmptyParts);
}

} // namespace

QCoro::Task<> GitHubClient::applySettings(QString repository, RepositorySettings settings) const
{
    const GitHubClient self = *this;
    nlohmann::json body = nlohmann::json::object();
    body["allow_merge_commit"] = settings.allowMergeCommit;
    body["allow_squash_merge"] = settings.allowSquashMerge;
    body["allow_rebase_merge"] = settings.allowRebaseMerge;
    if (settings.pullRequestCreationPolicy)
        body["pull_request_creation_policy"] = policyText(*settings.pullRequestCreationPolicy);
    if (settings.deleteBranchOnMerge)
        body["delete_branch_on_merge"] = *settings.deleteBranchOnMerge;
    co_await self.send("PATCH"_ba, self.makeURL(repositoryPath(repository)), std::move(body));
}

QCoro::Task<> GitHubClient::updateSettings(QString repository, RepositorySettings loaded,
                                           RepositorySettings edited) const
{
    const GitHubClient self = *this;
    co_await self.writeSettings(std::move(repository), std::move(loaded), std::move(edited));
}

QCoro::Task<std::optional<RepositoryDetails>> GitHubClient::writeSettings(QString repository, RepositorySettings loaded,
                                                                          RepositorySettings edited) const
{
    const GitHubClient self = *this;
    // Only what changed; an edited value that is absent never clears anything.
    nlohmann::json body = nlohmann::json::object();
    if (edited.pullRequestCreationPolicy && loaded.pullRequestCreationPolicy != edited.pullRequestCreationPolicy)
        body["pull_request_creation_policy"] = policyText(*edited.pullRequestCreationPolicy);
    if (edited.allowMergeCommit != loaded.allowMergeCommit)
        body["allow_merge_commit"] = edited.allowMergeCommit;
    if (edited.allowSquashMerge != loaded.allowSquashMerge)
        body["allow_squash_merge"] = edited.allowSquashMerge;
    if (edited.allowRebaseMerge != loaded.allowRebaseMerge)
        body["allow_rebase_merge"] = edited.allowRebaseMerge;
    if (edited.deleteBranchOnMerge && loaded.deleteBranchOnMerge != edited.deleteBranchOnMerge)
        body["delete_branch_on_merge"] = *edited.deleteBranchOnMerge;
    if (body.empty())
        co_return std::nullopt;
    const GitHubResponse response =
            co_await self.send("PATCH"_ba, self.makeURL(repositoryPath(repository)), std::move(body));
    co_return decodeResponse<RepositoryDetails>(response.body);
}

QCoro::Task<std::optional<PagesSettings>> GitHubClient::fetchPages(QString repository) const
{
    const GitHubClient self = *this;
    std::optional<PagesSite> site;
    try {
        site = co_await self.getJSON<PagesSite>(self.makeURL(repositoryPath(repository) << u"pages"_s));
    } catch (const GitHubError &error) {
        if (error.statusCode() != 404)
            throw;
    }
    if (!site)
        co_return std::nullopt; // no Pages site yet

    PagesSettings pages;
    pages.buildType = site->buildType == QLatin1String("workflow") ? PagesBuildType::workflow : PagesBuildType::legacy;
    if (site->source) {
        pages.branch = site->source->branch;
        pages.path = site->source->path;
    } else {
        pages.branch = QString();
        pages.path = u"/"_s;
    }
    pages.htmlURL = site->htmlURL;
    co_return pages;
}

QCoro::Task<> GitHubClient::configurePages(QString repository, PagesSettings pages, bool create) const
{
    const GitHubClient self = *this;
    nlohmann::json body = nlohmann::json::object();
    body["build_type"] = jsonread::toStd(rawValue(pages.buildType));
    if (pages.buildType == PagesBuildType::legacy) {
        const QString branch = trimmedBlanks(pages.branch);
        co_await self.ensureBranch(repository, branch);
        body["source"] = {{"branch", jsonread::toStd(branch)}, {"path", jsonread::toStd(pages.path)}};
    }
    co_await self.send(create ? "POST"_ba : "PUT"_ba, self.makeURL(repositoryPath(repository) << u"pages"_s),
                       std::move(body));
}

QCoro::Task<> GitHubClient::applyPages(QString repository, PagesSettings pages) const
{
    const GitHubClient self = *this;
    if (pages.buildType == PagesBuildType::legacy && trimmedBlanks(pages.branch).isEmpty()) {
        const RepositoryDetails details = co_await self.fetchRepositoryDetails(repository);
        pages.branch = details.defaultBranch;
    }
    const std::optional<PagesSettings> current = co_await self.fetchPages(repository);
    co_await self.configurePages(repository, pages, !current.has_value());
}

QCoro::Task<> GitHubClient::ensureBranch(QString repository, QString branch) const
{
    const GitHubClient self = *this;
    if (co_await self.branchHeadSHA(repository, branch))
        co_return;

    std::optional<QString> base = co_await self.branchHeadSHA(repository, u"main"_s);
    QString defaultBranch;
    if (!base) {
        const RepositoryDetails details = co_await self.fetchRepositoryDetails(repository);
        defaultBranch = details.defaultBranch;
        base = co_await self.branchHeadSHA(repository, defaultBranch);
    }
    if (!base)
        throw MissingBaseBranchError(branch, defaultBranch);

    nlohmann::json body = nlohmann::json::object();
    body["ref"] = jsonread::toStd(u"refs/heads/"_s + branch);
    body["sha"] = jsonread::toStd(*base);
    co_await self.send("POST"_ba, self.makeURL(repositoryPath(repository) << u"git"_s << u"refs"_s), std::move(body));
}

QCoro::Task<std::optional<QString>> GitHubClient::branchHeadSHA(QString repository, QString branch) const
{
    const GitHubClient self = *this;
    const QUrl url =
            self.makeURL(repositoryPath(repository) << u"git"_s << u"ref"_s << u"heads"_s << branchSegments(branch));
    std::optional<QString> sha;
    try {
        const GitReference reference = co_await self.getJSON<GitReference>(url);
        sha = reference.object.sha;
    } catch (const GitHubError &error) {
        if (error.statusCode() != 404)
            throw;
    }
    co_return sha;
}

} // namespace talvora
