// Organization secrets and Actions variables: the organization's key, one
// item's visibility and selection, and storing it. Also the user's
// organizations.

#include "github/githubclient.h"
#include "github/organizationrecords.h"

#include "github/ratelimit.h"
#include "model/jsonread.h"
#include "model/recordsjson.h"

namespace talvora {

using namespace Qt::StringLiterals;
using nlohmann::json;
namespace jr = jsonread;

namespace {

constexpr int perPage = 100;
// A bound on a listing that never ends.
constexpr int maxPages = 100;

template<typename T, typename F>
T decodeWith(const QByteArray &body, F read)
{
    return read(jr::parse(body), jr::root);
}

// Runs an organization secret or variable call and names the missing
// permission (`description`) on a 403; a rate limit keeps its own error.
template<typename T>
QCoro::Task<T> permissionChecked(QCoro::Task<T> call, QString description = OrganizationPermissionError::text)
{
    bool refused = false;
    QString message;
    try {
        co_return co_await std::move(call);
    } catch (const RateLimitError &) {
        throw;
    } catch (const SingleSignOnError &) {
        throw; // no permission mends it: GitHub's own words say what does
    } catch (const GitHubError &error) {
        if (error.statusCode() != 403)
            throw;
        refused = true;
        message = error.message();
    }
    Q_ASSERT(refused);
    throw OrganizationPermissionError(message, description);
}

SecretVisibility requiredVisibility(const json &object, const jr::Path &path)
{
    const auto visibility = secretVisibilityFromRawValue(jr::requiredString(object, path));
    if (!visibility)
        jr::failValue(path);
    return *visibility;
}

// Every page of …/{name}/repositories under `path`.
QCoro::Task<QList<Repository>> listSelection(GitHubClient self, QStringList path, QString description)
{
    QList<Repository> repositories;
    qint64 total = 0;
    for (int page = 1; page <= maxPages; ++page) {
        const QUrl url =
                self.makeURL(path, {{u"per_page"_s, QString::number(perPage)}, {u"page"_s, QString::number(page)}});
        const GitHubResponse response = co_await permissionChecked(self.send("GET"_ba, url), description);
        const SelectedRepositoryPage answer = decodeSelectedRepositoryPage(response.body);
        repositories.append(answer.repositories);
        total = answer.totalCount;
        if (answer.repositories.size() < perPage || repositories.size() >= answer.totalCount)
            break;
    }
    // GitHub leaves out repositories the token cannot see but counts them:
    // a selection written from this list would take their access away.
    if (repositories.size() < total)
        throw IncompleteSelectionError(total, repositories.size());
    co_return repositories;
}

// A DELETE under /orgs: true when done, false when GitHub had no such thing (404).
QCoro::Task<bool> deleted(GitHubClient self, QUrl url, QString description)
{
    try {
        co_await permissionChecked(self.send("DELETE"_ba, std::move(url)), description);
    } catch (const GitHubError &error) {
        if (error.statusCode() != 404)
            throw;
        co_return false;
    }
    co_return true;
}

json selectionIDs(const QList<qint64> &ids, bool asText)
{
    json list = json::array();
    for (const qint64 id : ids) {
        if (asText)
            list.push_back(std::to_string(id));
        else
            list.push_back(std::int64_t(id));
    }
    return list;
}

// The visibility, and the whole selection only for `selected` (GitHub
// refuses ids with any other visibility).
void setAccess(json &body, SecretVisibility visibility, const QList<qint64> &ids, bool idsAsText)
{
    body["visibility"] = jr::toStd(rawValue(visibility));
    if (visibility == SecretVisibility::selected)
        body["selected_repository_ids"] = selectionIDs(ids, idsAsText);
}

} // namespace

QString rawValue(SecretVisibility visibility)
{
    switch (visibility) {
    case SecretVisibility::all: return u"all"_s;
    case SecretVisibility::privateRepositories: return u"private"_s;
    case SecretVisibility::selected: return u"selected"_s;
    }
    return {};
}

std::optional<SecretVisibility> secretVisibilityFromRawValue(QStringView raw)
{
    for (SecretVisibility v :
         {SecretVisibility::all, SecretVisibility::privateRepositories, SecretVisibility::selected})
        if (rawValue(v) == raw)
            return v;
    return std::nullopt;
}

OrganizationSecret decodeOrganizationSecret(const QByteArray &body)
{
    return decodeWith<OrganizationSecret>(body, [](const json &value, const jr::Path &path) {
        const json &object = jr::object(value, path);
        OrganizationSecret secret;
        secret.name = jr::requiredString(object, path.member("name"));
        secret.visibility = requiredVisibility(object, path.member("visibility"));
        return secret;
    });
}

OrganizationVariable decodeOrganizationVariable(const QByteArray &body)
{
    return decodeWith<OrganizationVariable>(body, [](const json &value, const jr::Path &path) {
        const json &object = jr::object(value, path);
        OrganizationVariable variable;
        variable.name = jr::requiredString(object, path.member("name"));
        variable.value = jr::requiredString(object, path.member("value"));
        variable.visibility = requiredVisibility(object, path.member("visibility"));
        return variable;
    });
}

SelectedRepositoryPage decodeSelectedRepositoryPage(const QByteArray &body)
{
    return decodeWith<SelectedRepositoryPage>(body, [](const json &value, const jr::Path &path) {
        const json &object = jr::object(value, path);
        SelectedRepositoryPage page;
        page.totalCount = jr::requiredInteger(object, path.member("total_count"));
        const jr::Path listPath = path.member("repositories");
        page.repositories = repositoriesFromJson(jr::required(object, listPath), listPath);
        return page;
    });
}

QStringList decodeOrganizationLogins(const QByteArray &body)
{
    return decodeWith<QStringList>(body, [](const json &value, const jr::Path &path) {
        const json &list = jr::array(value, path);
        QStringList logins;
        for (size_t i = 0; i < list.size(); ++i) {
            const jr::Path elementPath = path.element(qsizetype(i));
            logins.append(jr::requiredString(jr::object(list[i], elementPath), elementPath.member("login")));
        }
        return logins;
    });
}

IncompleteSelectionError::IncompleteSelectionError(qint64 total, qint64 read)
    : Error((total == 1 ? u"GitHub cuenta 1 repositorio con acceso"_s
                        : u"GitHub cuenta %1 repositorios con acceso"_s.arg(total))
            + u", pero el token solo ve %1: no se cambia quién tiene acceso, para no quitárselo a los que no ve."_s.arg(
                    read))
{ }

OrganizationPermissionError::OrganizationPermissionError(QString message, QString description)
    : GitHubError(403, std::move(message), std::move(description))
{ }

QStringList GitHubClient::organizationSecretsPath(const QString &organization, OrganizationSecretKind kind)
{
    return QStringList{u"orgs"_s, organization, rawValue(kind), u"secrets"_s};
}

QCoro::Task<QStringList> GitHubClient::listOrganizations() const
{
    const GitHubClient self = *this;
    QStringList logins;
    for (int page = 1; page <= maxPages; ++page) {
        const QUrl url = self.makeURL({u"user"_s, u"orgs"_s},
                                      {{u"per_page"_s, QString::number(perPage)}, {u"page"_s, QString::number(page)}});
        const GitHubResponse response = co_await self.send("GET"_ba, url);
        const QStringList answer = decodeOrganizationLogins(response.body);
        logins.append(answer);
        if (answer.size() < perPage)
            break;
    }
    co_return logins;
}

QCoro::Task<RepositoryPublicKey> GitHubClient::fetchOrganizationPublicKey(QString organization,
                                                                          OrganizationSecretKind kind) const
{
    const GitHubClient self = *this;
    const QUrl url = self.makeURL(organizationSecretsPath(organization, kind) << u"public-key"_s);
    co_return co_await permissionChecked(self.getJSON<RepositoryPublicKey>(url));
}

QCoro::Task<std::optional<OrganizationSecret>>
GitHubClient::fetchOrganizationSecret(QString organization, OrganizationSecretKind kind, QString name) const
{
    const GitHubClient self = *this;
    const QUrl url = self.makeURL(organizationSecretsPath(organization, kind) << name);
    std::optional<GitHubResponse> response;
    try {
        response = co_await permissionChecked(self.send("GET"_ba, url));
    } catch (const GitHubError &error) {
        if (error.statusCode() != 404)
            throw;
    }
    if (!response)
        co_return std::nullopt;
    co_return decodeOrganizationSecret(response->body);
}

QCoro::Task<QList<Repository>> GitHubClient::listSelectedRepositories(QString organization, OrganizationSecretKind kind,
                                                                      QString name) const
{
    co_return co_await listSelection(*this, organizationSecretsPath(organization, kind) << name << u"repositories"_s,
                                     OrganizationPermissionError::text);
}

QCoro::Task<bool> GitHubClient::putOrganizationSecret(QString organization, OrganizationSecretKind kind, QString name,
                                                      QString value, RepositoryPublicKey key,
                                                      SecretVisibility visibility,
                                                      QList<qint64> selectedRepositoryIDs) const
{
    const GitHubClient self = *this;
    const QByteArray encrypted = sealedValue(value, key);
    const QUrl url = self.makeURL(organizationSecretsPath(organization, kind) << name);
    json body = json::object();
    body["encrypted_value"] = encrypted.toStdString();
    body["key_id"] = jr::toStd(key.keyID);
    // Dependabot's endpoint takes the ids as strings, the others as numbers.
    setAccess(body, visibility, selectedRepositoryIDs, kind == OrganizationSecretKind::dependabot);
    const GitHubResponse response = co_await permissionChecked(self.send("PUT"_ba, url, std::move(body)));
    co_return response.statusCode != 201;
}

QCoro::Task<bool> GitHubClient::deleteOrganizationSecret(QString organization, OrganizationSecretKind kind,
                                                         QString name) const
{
    co_return co_await deleted(*this, makeURL(organizationSecretsPath(organization, kind) << name),
                               OrganizationPermissionError::text);
}

QCoro::Task<bool> GitHubClient::removeSelectedRepository(QString organization, OrganizationSecretKind kind,
                                                         QString name, qint64 repositoryID) const
{
    co_return co_await deleted(*this,
                               makeURL(organizationSecretsPath(organization, kind)
                                       << name << u"repositories"_s << QString::number(repositoryID)),
                               OrganizationPermissionError::text);
}

QCoro::Task<bool> GitHubClient::deleteOrganizationVariable(QString organization, QString name) const
{
    co_return co_await deleted(*this, makeURL(organizationVariablesPath(organization) << name),
                               OrganizationPermissionError::variablesText);
}

QCoro::Task<bool> GitHubClient::removeVariableSelectedRepository(QString organization, QString name,
                                                                 qint64 repositoryID) const
{
    co_return co_await deleted(*this,
                               makeURL(organizationVariablesPath(organization)
                                       << name << u"repositories"_s << QString::number(repositoryID)),
                               OrganizationPermissionError::variablesText);
}

QCoro::Task<> GitHubClient::addSelectedRepository(QString organization, OrganizationSecretKind kind, QString name,
                                                  qint64 repositoryID) const
{
    const GitHubClient self = *this;
    co_await permissionChecked(self.send("PUT"_ba,
                                         self.makeURL(organizationSecretsPath(organization, kind)
                                                      << name << u"repositories"_s << QString::number(repositoryID)),
                                         json::object()));
}

QCoro::Task<> GitHubClient::addVariableSelectedRepository(QString organization, QString name, qint64 repositoryID) const
{
    const GitHubClient self = *this;
    co_await permissionChecked(self.send("PUT"_ba,
                                         self.makeURL(organizationVariablesPath(organization)
                                                      << name << u"repositories"_s << QString::number(repositoryID)),
                                         json::object()),
                               OrganizationPermissionError::variablesText);
}

QStringList GitHubClient::organizationVariablesPath(const QString &organization)
{
    return QStringList{u"orgs"_s, organization, u"actions"_s, u"variables"_s};
}

QCoro::Task<std::optional<OrganizationVariable>> GitHubClient::fetchOrganizationVariable(QString organization,
                                                                                         QString name) const
{
    const GitHubClient self = *this;
    const QUrl url = self.makeURL(organizationVariablesPath(organization) << name);
    std::optional<GitHubResponse> response;
    try {
        response = co_await permissionChecked(self.send("GET"_ba, url), OrganizationPermissionError::variablesText);
    } catch (const GitHubError &error) {
        if (error.statusCode() != 404)
            throw;
    }
    if (!response)
        co_return std::nullopt;
    co_return decodeOrganizationVariable(response->body);
}

QCoro::Task<QList<Repository>> GitHubClient::listVariableSelectedRepositories(QString organization, QString name) const
{
    co_return co_await listSelection(*this, organizationVariablesPath(organization) << name << u"repositories"_s,
                                     OrganizationPermissionError::variablesText);
}

QCoro::Task<> GitHubClient::createOrganizationVariable(QString organization, QString name, QString value,
                                                       SecretVisibility visibility,
                                                       QList<qint64> selectedRepositoryIDs) const
{
    const GitHubClient self = *this;
    json body = json::object();
    body["name"] = jr::toStd(name);
    body["value"] = jr::toStd(value);
    setAccess(body, visibility, selectedRepositoryIDs, false);
    co_await permissionChecked(
            self.send("POST"_ba, self.makeURL(organizationVariablesPath(organization)), std::move(body)),
            OrganizationPermissionError::variablesText);
}

QCoro::Task<> GitHubClient::updateOrganizationVariable(QString organization, QString name, QString value,
                                                       SecretVisibility visibility,
                                                       QList<qint64> selectedRepositoryIDs) const
{
    const GitHubClient self = *this;
    // No "name": sent, it would rename the variable.
    json body = json::object();
    body["value"] = jr::toStd(value);
    setAccess(body, visibility, selectedRepositoryIDs, false);
    co_await permissionChecked(
            self.send("PATCH"_ba, self.makeURL(organizationVariablesPath(organization) << name), std::move(body)),
            OrganizationPermissionError::variablesText);
}

QCoro::Task<Repository> GitHubClient::fetchRepository(QString repository) const
{
    const GitHubClient self = *this;
    const GitHubResponse response = co_await self.send("GET"_ba, self.makeURL(repositoryPath(repository)));
    co_return decodeRepository(response.body);
}

} // namespace talvora
