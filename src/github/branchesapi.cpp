// Branch listing, server-side merges and empty commits.

#include "github/githubclient.h"
#include "github/localesort.h"

#include "model/jsonread.h"

namespace talvora {

using namespace Qt::StringLiterals;

namespace {

constexpr int pageSize = 100;
constexpr int maxPages = 50;

} // namespace

QCoro::Task<QStringList> GitHubClient::listBranches(QString repository, std::function<bool()> wanted) const
{
    const GitHubClient self = *this;
    QStringList names;
    for (int page = 1; page <= maxPages; ++page) {
        if (page > 1 && wanted && !wanted())
            break;
        const QUrl url = self.makeURL(repositoryPath(repository) << u"branches"_s,
                                      {{u"per_page"_s, QString::number(pageSize)}, {u"page"_s, QString::number(page)}});
        const QList<BranchSummary> branches = co_await self.getJSON<QList<BranchSummary>>(url);
        for (const BranchSummary &branch : branches)
            names.append(branch.name);
        if (branches.size() < pageSize)
            break;
    }
    sortLocaleAware(names);
    co_return names;
}

QCoro::Task<BranchMergeResult> GitHubClient::mergeBranch(QString repository, QString head, QString base) const
{
    const GitHubClient self = *this;
    nlohmann::json body = nlohmann::json::object();
    body["base"] = jsonread::toStd(base);
    body["head"] = jsonread::toStd(head);
    GitHubResponse response;
    try {
        response =
                co_await self.send("POST"_ba, self.makeURL(repositoryPath(repository) << u"merges"_s), std::move(body));
    } catch (const GitHubError &error) {
        if (error.statusCode() == 409)
            throw MergeConflictError(base, head);
        throw;
    }
    if (response.statusCode == 204)
        co_return BranchMergeResult::upToDate();
    const MergedCommit merged = decodeResponse<MergedCommit>(response.body);
    co_return BranchMergeResult::merged(CreatedCommit{merged.sha, merged.htmlURL});
}

QCoro::Task<CreatedCommit> GitHubClient::createEmptyCommit(QString repository, QString branch, QString message) const
{
    const GitHubClient self = *this;
    const std::optional<QString> head = co_await self.branchHeadSHA(repository, branch);
    if (!head)
        throw GitHubError(404, u"La rama "_s + branch + u" no existe"_s);

    const QStringList commitsPath = repositoryPath(repository) << u"git"_s << u"commits"_s;
    const GitCommit parent = co_await self.getJSON<GitCommit>(self.makeURL(QStringList(commitsPath) << *head));

    // Same tree as the parent: a commit that changes no file.
    nlohmann::json commitBody = nlohmann::json::object();
    commitBody["message"] = jsonread::toStd(message);
    commitBody["tree"] = jsonread::toStd(parent.tree.sha);
    commitBody["parents"] = nlohmann::json::array({jsonread::toStd(*head)});
    const GitHubResponse created = co_await self.send("POST"_ba, self.makeURL(commitsPath), std::move(commitBody));
    const GitCommit commit = decodeResponse<GitCommit>(created.body);

    // Not forced: the branch moves only if nobody moved it meanwhile.
    nlohmann::json refBody = nlohmann::json::object();
    refBody["sha"] = jsonread::toStd(commit.sha);
    refBody["force"] = false;
    co_await self.send("PATCH"_ba,
                       self.makeURL(repositoryPath(repository)
                                    << u"git"_s << u"refs"_s << u"heads"_s << branch.split(u'/', Qt::SkipEmptyParts)),
                       std::move(refBody));
    co_return CreatedCommit{commit.sha, commit.htmlURL};
}

} // namespace talvora
