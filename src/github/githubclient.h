#pragma once

// The GitHub REST client: one small request pipeline (addresses, headers,
// error mapping) and the operations built on it. A client is a plain value,
// built afresh for each operation and dropped when it ends; all it shares
// between calls is the connection's ETag cache, when it was given one.

#include "github/etagcache.h"
#include "github/githuberror.h"
#include "github/githubrecords.h"
#include "github/organizationrecords.h"
#include "github/ratelimit.h"
#include "model/records.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace talvora {

// A successful (2xx) answer.
struct GitHubResponse
{
    int statusCode = 0;
    QByteArray body;
    // The server answered 304 to a conditional GET: `body` is the kept one.
    bool notModified = false;
};

class GitHubClient
{
public:
    using QueryItems = QList<std::pair<QString, QString>>;

    static constexpr std::chrono::milliseconds defaultTransferTimeout{60000};

    // `network` is the application's one shared manager; the client does not
    // own it, it must outlive every request made through the client, and the
    // operations run on its thread (the UI thread).
    // `transferTimeout` is how long a request may stay without any traffic.
    GitHubClient(QUrl baseURL, QString token, QNetworkAccessManager *network,
                 std::chrono::milliseconds transferTimeout = defaultTransferTimeout);

    [[nodiscard]] const QUrl &baseURL() const noexcept { return m_baseURL; }
    [[nodiscard]] const QString &token() const noexcept { return m_token; }
    [[nodiscard]] QNetworkAccessManager *network() const noexcept { return m_network; }
    [[nodiscard]] std::chrono::milliseconds transferTimeout() const noexcept { return m_transferTimeout; }

    // A copy whose requests pass through `gate`: it may hold them back, and a
    // rate-limited request is handed to it and then sent again as it was.
    // Without a gate a rate-limited request throws RateLimitError.
    [[nodiscard]] GitHubClient withGate(std::shared_ptr<RequestGate> gate) const;
    // GETs through this client send the kept ETag as If-None-Match and take
    // the kept body on a 304; successful GETs refresh the cache.
    void setETagCache(std::shared_ptr<ETagCache> cache) { m_etags = std::move(cache); }
    // Told the quota headers of every answer that carries them.
    void setQuotaObserver(QuotaObserver observer) { m_quotaObserver = std::move(observer); }

    // ---- Request pipeline ------------------------------------------------

    // The base address followed by the path segments, each percent-encoded on
    // its own ("/" travels as %2F), and the query items in order. Throws
    // GitHubError (status 0) for a segment "." or "..": no encoding keeps
    // those from being read as a step up or across the path.
    [[nodiscard]] QUrl makeURL(const QStringList &segments, const QueryItems &query = {}) const;

    // "repos", owner, name: split at the first "/" after the owner only.
    [[nodiscard]] static QStringList repositoryPath(QStringView repository);

    // "repos", owner, name and the secrets collection of the target. Throws
    // GitHubError (status 0) for a path that cannot exist: the organization
    // target, or the environment target with a blank environment; so no
    // request is ever sent to one.
    [[nodiscard]] static QStringList secretsPath(QStringView repository, SecretTarget target,
                                                 const QString &environment);
    static inline const QString organizationPathMessage =
            QStringLiteral("Los secretos de una organización no están en sus repositorios.");
    static inline const QString blankEnvironmentMessage = QStringLiteral("Falta el nombre del entorno.");

    // One authenticated request. `method` is "GET", "POST", "PUT", "PATCH" or "DELETE";
    // a body, when given, is a JSON object sent compact with its Content-Type.
    // Throws GitHubError for any status outside 200-299 (RateLimitError when
    // GitHub answered with a rate limit), TransportError when there was no
    // usable answer.
    QCoro::Task<GitHubResponse> send(QByteArray method, QUrl url,
                                     std::optional<nlohmann::json> body = std::nullopt) const;

    // GET and decode the body as T (see decodeResponse); a body that does not
    // decode throws DecodingError.
    template<typename T>
    QCoro::Task<T> getJSON(QUrl url) const;

    // ---- Account and repository queries ---------------------------------

    QCoro::Task<GitHubUser> fetchUser() const;
    // Every repository the token reaches (at most 50 pages of 100), owned by
    // `account` when it is given and not empty, sorted by full name.
    QCoro::Task<QList<Repository>> listRepositories(std::optional<QString> account = std::nullopt) const;
    QCoro::Task<RepositoryDetails> fetchRepositoryDetails(QString repository) const;

    // ---- Secrets and environments ---------------------------------------

    QCoro::Task<> ensureEnvironment(QString repository, QString environment) const;
    QCoro::Task<RepositoryPublicKey> fetchPublicKey(QString repository, SecretTarget target, QString environment) const;
    // Seals `value` for `key` and stores it; true when an existing secret was
    // replaced, false when it was created (201).
    QCoro::Task<bool> putSecret(QString repository, SecretTarget target, QString environment, QString secretName,
                                QString value, RepositoryPublicKey key) const;
    // Deletes the secret; true when it was removed, false when GitHub did not
    // have it (404).
    QCoro::Task<bool> deleteSecret(QString repository, SecretTarget target, QString environment,
                                   QString secretName) const;

    // The value sealed for `key`, base64; throws SealedBoxError for a key that
    // is not strict base64 of 32 bytes.
    [[nodiscard]] static QByteArray sealedValue(const QString &value, const RepositoryPublicKey &key);

    // Every secret of the destination, names and dates only (all pages).
    QCoro::Task<QList<SecretMetadata>> listSecrets(QString repository, SecretTarget target, QString environment) const;
    // Whether the repository has the environment (GET, 404 = no).
    QCoro::Task<bool> environmentExists(QString repository, QString environment) const;

    // ---- Actions variables ----------------------------------------------
    // `environment` absent: the repository's own variables; present: that
    // environment's. Names are used as passed (the engine normalizes them).

    // "repos", owner, name and the variables collection; throws as
    // secretsPath does for a blank environment.
    [[nodiscard]] static QStringList variablesPath(QStringView repository, const std::optional<QString> &environment);
    // Every variable with its value (all pages of 30).
    QCoro::Task<QList<VariableEntry>> listVariables(QString repository, std::optional<QString> environment) const;
    // POST; GitHub answers 409 when the name is taken.
    QCoro::Task<> createVariable(QString repository, std::optional<QString> environment, QString name,
                                 QString value) const;
    // PATCH; GitHubError 404 when there is no such variable.
    QCoro::Task<> updateVariable(QString repository, std::optional<QString> environment, QString name,
                                 QString value) const;
    // False when there was none (404).
    QCoro::Task<bool> deleteVariable(QString repository, std::optional<QString> environment, QString name) const;

    // ---- Repository settings and Pages ----------------------------------

    QCoro::Task<> applySettings(QString repository, RepositorySettings settings) const;
    // Sends only what differs between `loaded` and `edited`; nothing when equal.
    QCoro::Task<> updateSettings(QString repository, RepositorySettings loaded, RepositorySettings edited) const;
    // As updateSettings, and the repository as GitHub's answer holds it; none
    // when nothing differed (nothing was sent).
    QCoro::Task<std::optional<RepositoryDetails>> writeSettings(QString repository, RepositorySettings loaded,
                                                                RepositorySettings edited) const;
    // Absent when the repository has no Pages site (404).
    QCoro::Task<std::optional<PagesSettings>> fetchPages(QString repository) const;
    QCoro::Task<> configurePages(QString repository, PagesSettings pages, bool create) const;
    QCoro::Task<> applyPages(QString repository, PagesSettings pages) const;
    // Creates `branch` from "main", else from the default branch, when missing.
    QCoro::Task<> ensureBranch(QString repository, QString branch) const;
    // The commit a branch points to; absent when the branch does not exist.
    QCoro::Task<std::optional<QString>> branchHeadSHA(QString repository, QString branch) const;

    // ---- Branches, merge and empty commit -------------------------------

    // Every branch (at most 50 pages of 100). `wanted` is asked before each
    // further page: once it says no, the listing stops and returns what it has.
    QCoro::Task<QStringList> listBranches(QString repository, std::function<bool()> wanted = {}) const;
    // Merges `head` into `base` on the server.
    QCoro::Task<BranchMergeResult> mergeBranch(QString repository, QString head, QString base) const;
    QCoro::Task<CreatedCommit> createEmptyCommit(QString repository, QString branch, QString message) const;

    // ---- Organizations (organizationapi.cpp) ----------------------------
    // A 403 from the organization secret calls is OrganizationPermissionError,
    // unless GitHub asks for single sign-on (SingleSignOnError).

    // Logins of the organizations the user belongs to (every page).
    QCoro::Task<QStringList> listOrganizations() const;
    // "orgs", organization, the kind's collection, "secrets".
    [[nodiscard]] static QStringList organizationSecretsPath(const QString &organization, OrganizationSecretKind kind);
    QCoro::Task<RepositoryPublicKey> fetchOrganizationPublicKey(QString organization,
                                                                OrganizationSecretKind kind) const;
    // Absent when the organization has no secret of that name (404).
    QCoro::Task<std::optional<OrganizationSecret>>
    fetchOrganizationSecret(QString organization, OrganizationSecretKind kind, QString name) const;
    // The repositories a `selected` secret is visible to (every page).
    QCoro::Task<QList<Repository>> listSelectedRepositories(QString organization, OrganizationSecretKind kind,
                                                            QString name) const;
    // Seals `value` for the organization's `key` and stores it with this
    // visibility; `selectedRepositoryIDs` is sent only for `selected`. True
    // when an existing secret was replaced, false when it was created (201).
    QCoro::Task<bool> putOrganizationSecret(QString organization, OrganizationSecretKind kind, QString name,
                                            QString value, RepositoryPublicKey key, SecretVisibility visibility,
                                            QList<qint64> selectedRepositoryIDs) const;

    // Deletes the organization secret; false when there was none (404).
    QCoro::Task<bool> deleteOrganizationSecret(QString organization, OrganizationSecretKind kind, QString name) const;
    // Takes one repository out of a `selected` secret's repositories, every
    // other one keeping its access. GitHub answers 409 when the visibility is
    // not `selected`; false on a 404 (no such secret, or a repository that is
    // not the organization's).
    QCoro::Task<bool> removeSelectedRepository(QString organization, OrganizationSecretKind kind, QString name,
                                               qint64 repositoryID) const;

    // Organization Actions variables; a 403 is OrganizationPermissionError
    // with its variablesText.
    // "orgs", organization, "actions", "variables".
    [[nodiscard]] static QStringList organizationVariablesPath(const QString &organization);
    // Absent when the organization has no variable of that name (404).
    QCoro::Task<std::optional<OrganizationVariable>> fetchOrganizationVariable(QString organization,
                                                                               QString name) const;
    // The repositories a `selected` variable is visible to (every page).
    QCoro::Task<QList<Repository>> listVariableSelectedRepositories(QString organization, QString name) const;
    // POST (201); GitHub answers 409 when the name is taken. The ids are sent
    // only for `selected`, as with secrets.
    QCoro::Task<> createOrganizationVariable(QString organization, QString name, QString value,
                                             SecretVisibility visibility, QList<qint64> selectedRepositoryIDs) const;
    // PATCH (204): the value, the visibility and, for `selected`, the whole
    // selection; 404 when there is no such variable.
    QCoro::Task<> updateOrganizationVariable(QString organization, QString name, QString value,
                                             SecretVisibility visibility, QList<qint64> selectedRepositoryIDs) const;
    // As deleteOrganizationSecret and removeSelectedRepository, for a variable.
    QCoro::Task<bool> deleteOrganizationVariable(QString organization, QString name) const;
    QCoro::Task<bool> removeVariableSelectedRepository(QString organization, QString name, qint64 repositoryID) const;
    // Gives one repository back its access to a `selected` secret or variable
    // (PUT …/repositories/{id}, 204); a 409 when the item is no longer `selected`.
    QCoro::Task<> addSelectedRepository(QString organization, OrganizationSecretKind kind, QString name,
                                        qint64 repositoryID) const;
    QCoro::Task<> addVariableSelectedRepository(QString organization, QString name, qint64 repositoryID) const;
    // GET /repos/{owner}/{repo}: the repository with its numeric id.
    QCoro::Task<Repository> fetchRepository(QString repository) const;

private:
    QUrl m_baseURL;
    QString m_token;
    QNetworkAccessManager *m_network;
    std::chrono::milliseconds m_transferTimeout;
    std::shared_ptr<RequestGate> m_gate;
    QuotaObserver m_quotaObserver;
    std::shared_ptr<ETagCache> m_etags;
};

template<typename T>
QCoro::Task<T> GitHubClient::getJSON(QUrl url) const
{
    // Copied before the first suspension: the task may outlive the object it was called on.
    const GitHubClient self = *this;
    const GitHubResponse response = co_await self.send(QByteArray("GET"), std::move(url));
    co_return decodeResponse<T>(response.body);
}

} // namespace talvora
