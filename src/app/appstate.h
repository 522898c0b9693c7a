#pragma once

#include "app/previewengine.h"
#include "app/savetask.h"
#include "app/uploadengine.h"
#include "app/waitclock.h"
#include "github/githubclient.h"
#include "model/credentialstore.h"
#include "model/preferences.h"
#include "model/records.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace talvora {

// Everything the application knows at run time, owned for the life of the
// process and touched on the UI thread only. Each field is one property with
// its own change signal, so a screen follows exactly the fields it reads.
//
// The apply and preview engines hold their own runs and reach the state only
// as a ConnectionSource and a PresetStore.
//
// Storage: the settings come from the preferences key "settings"; the token and
// the preset list from the credential store items "github-token" and
// "secret-sets". If the stored presets cannot be read at start-up, saving is
// locked for the rest of the process so they are never overwritten.
class AppState : public QObject, public ConnectionSource, public PresetStore
{
    Q_OBJECT

    Q_PROPERTY(talvora::AppSettings settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(QString token READ token WRITE setToken NOTIFY tokenChanged)
    Q_PROPERTY(QList<talvora::SecretSet> secretSets READ secretSets WRITE setSecretSets NOTIFY secretSetsChanged)
    Q_PROPERTY(
            QList<talvora::Repository> repositories READ repositories WRITE setRepositories NOTIFY repositoriesChanged)
    Q_PROPERTY(bool isLoadingRepositories READ isLoadingRepositories WRITE setLoadingRepositories NOTIFY
                       isLoadingRepositoriesChanged)
    Q_PROPERTY(std::optional<QString> repositoriesError READ repositoriesError WRITE setRepositoriesError NOTIFY
                       repositoriesErrorChanged)
    Q_PROPERTY(std::optional<QString> storageError READ storageError WRITE setStorageError NOTIFY storageErrorChanged)
    // The quota headers of the last answer that carried them, for this connection.
    Q_PROPERTY(std::optional<talvora::ApiQuota> apiQuota READ apiQuota WRITE setApiQuota NOTIFY apiQuotaChanged)
    Q_PROPERTY(std::optional<talvora::SaveTask> saveTask READ saveTask NOTIFY saveTaskChanged)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY loadFailedChanged)

public:
    // Delay between the last change of the presets and their debounced save.
    static constexpr std::chrono::milliseconds saveDelay{600};

    // What every save attempt reports once the stored presets proved unreadable.
    static inline const QString lockedMessage =
            QStringLiteral("Los presets guardados no se pudieron leer del Llavero, así que los cambios no se "
                           "guardarán para no sobrescribirlos. Cierra la app por completo y vuelve a abrirla.");

    // Name of the default preset of addSet, and of its numbered successors
    // (followed by a number from 2).
    static inline const QString newSetName = QStringLiteral("Nuevo preset");
    static inline const QString copySuffix = QStringLiteral(" (copia)");

    // Runs the start-up load. Never fails: problems end up in loadFailed and
    // storageError. Both services must outlive the state.
    AppState(CredentialStore &store, Preferences &preferences, QObject *parent = nullptr);
    ~AppState() override;

    // The application's one shared network manager, used by every client that
    // makeClient builds. Not owned; it should outlive the state. Until one is
    // set the state makes its own on first use.
    void setNetworkAccessManager(QNetworkAccessManager *network);
    [[nodiscard]] QNetworkAccessManager *networkAccessManager();
    // The clock apply runs read and wait on; the system clock until set.
    void setWaitClock(std::shared_ptr<WaitClock> clock);
    // How long a request of the clients built here may go without traffic;
    // GitHubClient::defaultTransferTimeout until set (tests shorten it).
    void setTransferTimeout(std::chrono::milliseconds timeout) { m_transferTimeout = timeout; }

    // ---- Connection and catalogue ----------------------------------------

    // A fresh client for the stored server and token; nothing while no token
    // is set or the stored server gives no API address.
    [[nodiscard]] std::optional<GitHubClient> makeClient() override;
    // The connection's rate-limit pause, shared by every run and preview; a
    // new one with each new token or server.
    [[nodiscard]] std::shared_ptr<ConnectionPause> rateLimitPause() override { return m_pause; }

    // Verifies the token against the server, then stores the token, the
    // settings and reloads the catalogue. An empty token text reuses the
    // current token. Throws (GitHubError, TransportError, KeychainError, …)
    // with nothing changed when the server address is unusable, the server
    // refuses the token or cannot be reached, or the token cannot be stored.
    // A connect or disconnect made while this one waits for the server wins:
    // this one then ends without changing anything.
    // Named as the screens know it; it hides QObject::connect inside this
    // class, so signal connections here spell QObject::connect.
    QCoro::Task<> connect(QString token, QString server, QString account);
    // Forgets the token (store and memory), the catalogue and the login;
    // presets and the last run stay.
    Q_INVOKABLE void disconnect();
    // Reloads the catalogue; failures land in repositoriesError. Never throws.
    // A call while a load for the same connection runs waits for that load;
    // a load whose connection was replaced meanwhile writes nothing.
    QCoro::Task<> loadRepositories();

    // The GETs of this connection's clients: kept ETags and bodies, dropped
    // whenever the token or the server changes.
    [[nodiscard]] const std::shared_ptr<ETagCache> &etagCache() const noexcept { return m_etags; }
    // Reads presets against GitHub ("Estado en GitHub"); its preview is dropped
    // with the connection.
    [[nodiscard]] PreviewEngine &previewEngine() noexcept { return m_preview; }

    // ---- Presets -------------------------------------------------------

    // Appends "Nuevo preset" (or the first free "Nuevo preset N"); returns its identifier.
    QUuid addSet();
    // Inserts a copy right after the preset, with new identifiers.
    Q_INVOKABLE void duplicateSet(const QUuid &id);
    // Removes the preset.
    Q_INVOKABLE void deleteSet(const QUuid &id);

    // The preset binding. Reading a missing preset gives a blank placeholder
    // with that identifier; writing to a missing preset is dropped.
    [[nodiscard]] SecretSet preset(const QUuid &id) const override;
    void setPreset(const QUuid &id, const SecretSet &value) override;
    [[nodiscard]] bool hasPreset(const QUuid &id) const override;

    // ---- Apply engine (uploadengine.h) -------------------------------------

    // The engine that applies presets and holds its last run. Owned here only
    // so that it goes before the state it reads; it knows the state through
    // ConnectionSource and PresetStore alone.
    [[nodiscard]] UploadEngine &uploadEngine() noexcept { return m_engine; }
    [[nodiscard]] const UploadEngine &uploadEngine() const noexcept { return m_engine; }

    [[nodiscard]] const AppSettings &settings() const noexcept { return m_settings; }
    [[nodiscard]] const QString &token() const noexcept { return m_token; }
    [[nodiscard]] const QList<SecretSet> &secretSets() const noexcept { return m_secretSets; }
    [[nodiscard]] const QList<Repository> &repositories() const noexcept override { return m_repositories; }
    [[nodiscard]] bool isLoadingRepositories() const noexcept { return m_isLoadingRepositories; }
    [[nodiscard]] const std::optional<QString> &repositoriesError() const noexcept { return m_repositoriesError; }
    [[nodiscard]] const std::optional<ApiQuota> &apiQuota() const noexcept { return m_apiQuota; }
    [[nodiscard]] const std::optional<QString> &storageError() const noexcept { return m_storageError; }
    [[nodiscard]] const std::optional<SaveTask> &saveTask() const noexcept { return m_saveTask; }
    [[nodiscard]] bool loadFailed() const noexcept { return m_loadFailed; }

    // Setters notify only on an actual change. None of them writes storage at
    // once: a change of secretSets schedules its debounced save.
    void setSettings(const AppSettings &settings);
    void setToken(const QString &token);
    void setSecretSets(const QList<SecretSet> &secretSets);
    void setRepositories(const QList<Repository> &repositories);
    void setLoadingRepositories(bool loading);
    void setRepositoriesError(const std::optional<QString> &error);
    void setApiQuota(const std::optional<ApiQuota> &quota);
    void setStorageError(const std::optional<QString> &error);

    // Saves secretSets saveDelay after the last request; returns at once.
    Q_INVOKABLE void scheduleSave();
    // Writes secretSets now (or refuses while loadFailed) and cancels the
    // pending debounced save. Never throws; the outcome is in storageError.
    Q_INVOKABLE void saveNow() override;
    // Saves at once if a debounced save is still waiting; run when the
    // application quits and when the state goes away.
    void flushPendingSave();

Q_SIGNALS:
    void settingsChanged();
    void tokenChanged();
    // Any change of the presets; it follows the per-preset signals below,
    // which a screen of one preset follows instead.
    void secretSetsChanged();
    void presetAdded(const QUuid &id);
    void presetChanged(const QUuid &id);
    void presetRemoved(const QUuid &id);
    void repositoriesChanged();
    void isLoadingRepositoriesChanged();
    void repositoriesErrorChanged();
    void apiQuotaChanged();
    void storageErrorChanged();
    void saveTaskChanged();
    void loadFailedChanged();

private:
    void load();
    // Sets token, settings and an empty catalogue as one step, then notifies.
    void adoptConnection(const QString &token, const AppSettings &settings);
    // A new token or server: nothing read through the old one carries over.
    void forgetConnectionReads();
    [[nodiscard]] qsizetype presetIndex(const QUuid &id) const;

    CredentialStore &m_store;
    Preferences &m_preferences;
    QPointer<QNetworkAccessManager> m_network;
    QNetworkAccessManager *m_ownNetwork = nullptr;
    std::chrono::milliseconds m_transferTimeout = GitHubClient::defaultTransferTimeout;

    AppSettings m_settings;
    QString m_token;
    QList<SecretSet> m_secretSets;
    QList<Repository> m_repositories;
    bool m_isLoadingRepositories = false;
    std::optional<QString> m_repositoriesError;
    std::optional<ApiQuota> m_apiQuota;
    std::optional<QString> m_storageError;
    std::optional<SaveTask> m_saveTask;
    bool m_loadFailed = false;

    // Bumped by every connect call and disconnect: a connect that resumes
    // after a later one of these ends without effect.
    quint64 m_connectionAction = 0;
    // Bumped whenever token and settings change; catalogue loads belong to one.
    quint64 m_connection = 0;
    quint64 m_loadingConnection = 0;

    std::shared_ptr<ETagCache> m_etags = std::make_shared<ETagCache>();
    std::shared_ptr<WaitClock> m_clock = std::make_shared<SystemWaitClock>();
    std::shared_ptr<ConnectionPause> m_pause = std::make_shared<ConnectionPause>(m_clock);

    // Last, so they go first: their runs then find them gone before any field is.
    PreviewEngine m_preview{*this, *this};
    UploadEngine m_engine{*this, *this};
};

} // namespace talvora
