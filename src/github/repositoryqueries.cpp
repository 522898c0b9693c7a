// Who the token belongs to, the repository catalogue and one repository's details.

#include "github/githubclient.h"
#include "github/localesort.h"

namespace talvora {

using namespace Qt::StringLiterals;

namespace {

constexpr int pageSize = 100;
constexpr int maxPages = 50; // bounds one load to 5000 repositories

} // namespace

QCoro::Task<GitHubUser> GitHubClient::fetchUser() const
{
    // Every operation copies the client before it first suspends: the task may
    // outlive the object it was called on.
    const GitHubClient self = *this;
    // Built apart from the co_await: GCC 12 miscompiles initializer lists there.
    const QUrl url = self.makeURL({u"user"_s});
    co_return co_await self.getJSON<GitHubUser>(url);
}

QCoro::Task<QList<Repository>> GitHubClient::listRepositories(std::optional<QString> account) const
{
    const GitHubClient self = *this;
    QList<Repository> repositories;
    for (int page = 1; page <= maxPages; ++page) {
        const QUrl url = self.makeURL({u"user"_s, u"repos"_s},
                                      {{u"per_page"_s, QString::number(pageSize)},
                                       {u"page"_s, QString::number(page)},
                                       {u"sort"_s, u"full_name"_s},
                                       {u"affiliation"_s, u"owner,collaborator,organization_member"_s}});
        const QList<Repository> entries = co_await self.getJSON<QList<Repository>>(url);
        repositories.append(entries);
        if (entries.size() < pageSize)
            break;
    }

    // The query always asks for everything the user reaches; the account only
    // narrows what is shown.
    if (account && !account->isEmpty()) {
        repositories.removeIf([&](const Repository &repository) {
            return repository.owner.login.compare(*account, Qt::CaseInsensitive) != 0;
        });
    }
    sortLocaleAware(repositories);
    co_return repositories;
}

QCoro::Task<RepositoryDetails> GitHubClient::fetchRepositoryDetails(QString repository) const
{
    const GitHubClient self = *this;
    co_return co_await self.getJSON<RepositoryDetails>(self.makeURL(repositoryPath(repository)));
}

} // namespace talvora
