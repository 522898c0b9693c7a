// Reading what a repository holds: secret names with their dates and whether
// an environment exists. Nothing here asks for a value.

#include "github/githubclient.h"

namespace talvora {

using namespace Qt::StringLiterals;

namespace {
// GitHub's largest page, and a bound on a listing that never ends.
constexpr int secretsPerPage = 100;
constexpr int maxSecretPages = 100;
} // namespace

QCoro::Task<QList<SecretMetadata>> GitHubClient::listSecrets(QString repository, SecretTarget target,
                                                             QString environment) const
{
    const GitHubClient self = *this;
    const QStringList path = secretsPath(repository, target, environment);
    QList<SecretMetadata> secrets;
    for (int page = 1; page <= maxSecretPages; ++page) {
        QueryItems query;
        query.append({u"per_page"_s, QString::number(secretsPerPage)});
        query.append({u"page"_s, QString::number(page)});
        const QUrl url = self.makeURL(path, query);
        const SecretListPage answer = co_await self.getJSON<SecretListPage>(url);
        secrets.append(answer.secrets);
        if (answer.secrets.size() < secretsPerPage || secrets.size() >= answer.totalCount)
            break;
    }
    co_return secrets;
}

QCoro::Task<bool> GitHubClient::environmentExists(QString repository, QString environment) const
{
    const GitHubClient self = *this;
    try {
        co_await self.send("GET"_ba, self.makeURL(repositoryPath(repository) << u"environments"_s << environment));
    } catch (const GitHubError &error) {
        if (error.statusCode() != 404)
            throw;
        co_return false;
    }
    co_return true;
}

} // namespace talvora
