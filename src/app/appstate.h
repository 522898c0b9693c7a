#pragma once

#include "app/connection.h"
#include "app/journal/journal.h"
#include "app/presetlibrary.h"
#include "app/previewengine.h"
#include "app/uploadengine.h"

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
// process and touched on the UI thread only. It holds two parts with their
// own signals, and keeps the names the screens know by forwarding to them:
// - connection(): token, settings, the client factory, catalogue, quota,
//   ETag cache and rate-limit pause (connection.h);
// - presets(): the presets by identifier, their storage and debounced save,
//   with a signal per preset added, changed or removed (presetlibrary.h).
// It also owns the apply and preview engines, which reach the two parts only
// as a ConnectionSource and a PresetStore, and the journal of every write the
// runs make (closed until opened: then it records nothing).
class AppState : public QObject
{
    Q_OBJECT

    Q_PROPERTY(talvora::AppSettings settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(QString token READ token WRITE setToken NOTIFY tokenChanged)
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY tokenChanged)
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
    static constexpr std::chrono::milliseconds saveDelay = PresetLibrary::saveDelay;
    static inline const QString &lockedMessage = PresetLibrary::lockedMessage;
    static inline const QString &newSetName = PresetLibrary::newSetName;
    static inline const QString &copySuffix = PresetLibrary::copySuffix;

    // Runs the start-up load. Never fails: problems end up in loadFailed and
    // storageError. Both services must outlive the state.
    AppState(CredentialStore &store, Preferences &preferences, QObject *parent = nullptr);
    ~AppState() override;

    [[nodiscard]] Connection &connection() noexcept { return m_connection; }
    [[nodiscard]] const Connection &connection() const noexcept { return m_connection; }
    [[nodiscard]] PresetLibrary &presets() noexcept { return m_presets; }
    [[nodiscard]] const PresetLibrary &presets() const noexcept { return m_presets; }
    // Every write the runs make (journal.h); opened by the composition root.
    [[nodiscard]] Journal &journal() noexcept { return m_journal; }
    [[nodiscard]] const Journal &journal() const noexcept { return m_journal; }

    // The application's one shared network manager, used by every client the
    // connection builds. Not owned; it should outlive the state.
    void setNetworkAccessManager(QNetworkAccessManager *network) { m_connection.setNetworkAccessManager(network); }
    [[nodiscard]] QNetworkAccessManager *networkAccessManager() { return m_connection.networkAccessManager(); }
    // The clock runs, previews and the rate-limit pause read and wait on.
    void setWaitClock(std::shared_ptr<WaitClock> clock);
    // How long a request may go without traffic (tests shorten it).
    void setTransferTimeout(std::chrono::milliseconds timeout) { m_connection.setTransferTimeout(timeout); }

    // ---- Connection and catalogue (connection.h) -------------------------

    [[nodiscard]] std::optional<GitHubClient> makeClient() { return m_connection.makeClient(); }
    [[nodiscard]] std::shared_ptr<ConnectionPause> rateLimitPause() { return m_connection.rateLimitPause(); }

    // Verifies the token against the server, then stores the token, the
    // settings and reloads the catalogue. An empty token text reuses the
    // current token. Throws (GitHubError, TransportError, KeychainError, …)
    // with nothing changed when the server address is unusable, the server
    // refuses the token or cannot be reached, or the token cannot be stored.
    // A connect or disconnect made while this one waits for the server wins:
    // this one then ends without changing anything.
    // Named as the screens know it; it hides QObject::connect inside this
    // class, so signal connections here spell QObject::connect.
    QCoro::Task<> connect(QString token, QString server, QString account)
    {
        return m_connection.connect(std::move(token), std::move(server), std::move(account));
    }
    // Forgets the token (store and memory), the catalogue and the login;
    // presets and the last run stay.
    Q_INVOKABLE void disconnect() { m_connection.disconnect(); }
    // Reloads the catalogue; failures land in repositoriesError. Never throws.
    // A call while a load for the same connection runs waits for that load;
    // a load whose connection was replaced meanwhile writes nothing.
    QCoro::Task<> loadRepositories() { return m_connection.loadRepositories(); }

    [[nodiscard]] const std::shared_ptr<ETagCache> &etagCache() const noexcept { return m_connection.etagCache(); }
    // Reads presets against GitHub ("Estado en GitHub"); its preview is dropped
    // with the connection.
    [[nodiscard]] PreviewEngine &previewEngine() noexcept { return m_preview; }

    // ---- Presets (presetlibrary.h) ---------------------------------------

    QUuid addSet() { return m_presets.addSet(); }
    QUuid addPreset(const SecretSet &preset) { return m_presets.addPreset(preset); }
    Q_INVOKABLE void duplicateSet(const QUuid &id) { m_presets.duplicateSet(id); }
    Q_INVOKABLE void deleteSet(const QUuid &id) { m_presets.deleteSet(id); }
    [[nodiscard]] SecretSet preset(const QUuid &id) const { return m_presets.preset(id); }
    void setPreset(const QUuid &id, const SecretSet &value) { m_presets.setPreset(id, value); }
    [[nodiscard]] bool hasPreset(const QUuid &id) const { return m_presets.hasPreset(id); }

    // ---- Apply engine (uploadengine.h) -------------------------------------

    // The engine that applies presets and holds its last run. Owned here only
    // so that it goes before the parts it reads.
    [[nodiscard]] UploadEngine &uploadEngine() noexcept { return m_engine; }
    [[nodiscard]] const UploadEngine &uploadEngine() const noexcept { return m_engine; }

    [[nodiscard]] bool isConnected() const noexcept { return m_connection.isConnected(); }
    [[nodiscard]] const AppSettings &settings() const noexcept { return m_connection.settings(); }
    [[nodiscard]] const QString &token() const noexcept { return m_connection.token(); }
    [[nodiscard]] const QList<SecretSet> &secretSets() const noexcept { return m_presets.secretSets(); }
    [[nodiscard]] const QList<Repository> &repositories() const noexcept { return m_connection.repositories(); }
    [[nodiscard]] bool isLoadingRepositories() const noexcept { return m_connection.isLoadingRepositories(); }
    [[nodiscard]] const std::optional<QString> &repositoriesError() const noexcept
    {
        return m_connection.repositoriesError();
    }
    [[nodiscard]] const std::optional<ApiQuota> &apiQuota() const noexcept { return m_connection.apiQuota(); }
    [[nodiscard]] const std::optional<QString> &storageError() const noexcept { return m_presets.storageError(); }
    [[nodiscard]] const std::optional<SaveTask> &saveTask() const noexcept { return m_presets.saveTask(); }
    [[nodiscard]] bool loadFailed() const noexcept { return m_presets.loadFailed(); }

    // Setters notify only on an actual change. None of them writes storage at
    // once: a change of secretSets schedules its debounced save.
    void setSettings(const AppSettings &settings) { m_connection.setSettings(settings); }
    void setToken(const QString &token) { m_connection.setToken(token); }
    void setSecretSets(const QList<SecretSet> &secretSets) { m_presets.setSecretSets(secretSets); }
    void setRepositories(const QList<Repository> &repositories) { m_connection.setRepositories(repositories); }
    void setLoadingRepositories(bool loading) { m_connection.setLoadingRepositories(loading); }
    void setRepositoriesError(const std::optional<QString> &error) { m_connection.setRepositoriesError(error); }
    void setApiQuota(const std::optional<ApiQuota> &quota) { m_connection.setApiQuota(quota); }
    void setStorageError(const std::optional<QString> &error) { m_presets.setStorageError(error); }

    // Saves secretSets saveDelay after the last request; returns at once.
    Q_INVOKABLE void scheduleSave() { m_presets.scheduleSave(); }
    // Writes secretSets now (or refuses while loadFailed) and cancels the
    // pending debounced save. Never throws; the outcome is in storageError.
    Q_INVOKABLE void saveNow() { m_presets.saveNow(); }
    // Saves at once if a debounced save is still waiting; run when the
    // application quits and when the state goes away.
    void flushPendingSave() { m_presets.flushPendingSave(); }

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
    Connection m_connection;
    PresetLibrary m_presets;
    Journal m_journal;

    // Last, so they go first: their runs then find them gone before any part is.
    PreviewEngine m_preview{m_connection, m_presets};
    UploadEngine m_engine{m_connection, m_presets};
};

} // namespace talvora
