#pragma once

#include "app/enginesources.h"
#include "app/ratelimitpause.h"
#include "app/waitclock.h"
#include "github/githubclient.h"
#include "model/credentialstore.h"
#include "model/preferences.h"
#include "model/records.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace talvora {

// The account the application talks to GitHub as: token, server settings,
// the catalogue of its repositories and everything read through it (quota,
// ETags, the rate-limit pause). It is the one factory of clients: every screen
// and run reaches GitHub through makeClient, so a new token or server reaches
// all of them at once and nothing read through the old one carries over.
//
// Storage: the settings under the preferences key "settings", the token in the
// credential store item "github-token".
class Connection : public QObject, public ConnectionSource
{
    Q_OBJECT

public:
    // Reads nothing yet: load() does.
    Connection(CredentialStore &store, Preferences &preferences, QObject *parent = nullptr);

    // Reads the settings (unreadable ones mean the defaults) and the token.
    // Returns what the token read threw, if anything: whatever else the
    // credential store holds must then not be trusted as read.
    std::exception_ptr load();

    // The application's one shared network manager. Not owned; it should
    // outlive the connection. Until one is set, one of its own is made on
    // first use.
    void setNetworkAccessManager(QNetworkAccessManager *network);
    [[nodiscard]] QNetworkAccessManager *networkAccessManager();
    void setWaitClock(std::shared_ptr<WaitClock> clock);
    // How long a request of the clients built here may go without traffic.
    void setTransferTimeout(std::chrono::milliseconds timeout) { m_transferTimeout = timeout; }

    // A fresh client for the stored server and token; nothing while no token
    // is set or the stored server gives no API address.
    [[nodiscard]] std::optional<GitHubClient> makeClient() override;
    // Shared by every run and preview; a new one with each new token or server.
    [[nodiscard]] std::shared_ptr<ConnectionPause> rateLimitPause() override { return m_pause; }
    // The GETs of this connection's clients; a new cache with each new token
    // or server.
    [[nodiscard]] const std::shared_ptr<ETagCache> &etagCache() const noexcept { return m_etags; }

    // See AppState::connect: verifies, stores, then reloads the catalogue.
    // Throws with nothing changed when the server is unusable or refuses.
    QCoro::Task<> connect(QString token, QString server, QString account);
    void disconnect();
    // Reloads the catalogue; failures land in repositoriesError. Never throws.
    QCoro::Task<> loadRepositories();

    [[nodiscard]] bool isConnected() const noexcept { return !m_token.isEmpty(); }
    [[nodiscard]] const AppSettings &settings() const noexcept { return m_settings; }
    [[nodiscard]] const QString &token() const noexcept { return m_token; }
    [[nodiscard]] const QList<Repository> &repositories() const noexcept override { return m_repositories; }
    [[nodiscard]] bool isLoadingRepositories() const noexcept { return m_isLoadingRepositories; }
    [[nodiscard]] const std::optional<QString> &repositoriesError() const noexcept { return m_repositoriesError; }
    [[nodiscard]] const std::optional<ApiQuota> &apiQuota() const noexcept { return m_apiQuota; }

    // Notify only on an actual change; none of them writes storage.
    void setSettings(const AppSettings &settings);
    void setToken(const QString &token);
    void setRepositories(const QList<Repository> &repositories);
    void setLoadingRepositories(bool loading);
    void setRepositoriesError(const std::optional<QString> &error);
    void setApiQuota(const std::optional<ApiQuota> &quota);

Q_SIGNALS:
    void settingsChanged();
    void tokenChanged();
    void repositoriesChanged();
    void isLoadingRepositoriesChanged();
    void repositoriesErrorChanged();
    void apiQuotaChanged();
    // A new token or server: what was read through the old one is void.
    void replaced();

private:
    // Sets token, settings and an empty catalogue as one step, then notifies.
    void adopt(const QString &token, const AppSettings &settings);
    void forgetReads();

    CredentialStore &m_store;
    Preferences &m_preferences;
    QPointer<QNetworkAccessManager> m_network;
    QNetworkAccessManager *m_ownNetwork = nullptr;
    std::chrono::milliseconds m_transferTimeout = GitHubClient::defaultTransferTimeout;

    AppSettings m_settings = AppSettings::defaults();
    QString m_token;
    QList<Repository> m_repositories;
    bool m_isLoadingRepositories = false;
    std::optional<QString> m_repositoriesError;
    std::optional<ApiQuota> m_apiQuota;

    // Bumped by every connect call and disconnect: a connect that resumes
    // after a later one of these ends without effect.
    quint64 m_action = 0;
    // Bumped whenever token and settings change; catalogue loads belong to one.
    quint64 m_generation = 0;
    quint64 m_loadingGeneration = 0;

    std::shared_ptr<ETagCache> m_etags = std::make_shared<ETagCache>();
    std::shared_ptr<WaitClock> m_clock = std::make_shared<SystemWaitClock>();
    std::shared_ptr<ConnectionPause> m_pause = std::make_shared<ConnectionPause>(m_clock);
};

} // namespace talvora
