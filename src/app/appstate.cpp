#include "app/appstate.h"

#include <QHash>

#include "app/assign.h"
#include "github/githuberror.h"
#include "model/blanks.h"
#include "model/error.h"
#include "model/serveraddress.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <exception>

namespace talvora {

AppState::AppState(CredentialStore &store, Preferences &preferences, QObject *parent)
    : QObject(parent),
      m_store(store),
      m_preferences(preferences)
{
    load();
    // Every edit of the presets, from any screen or run, is saved shortly after.
    QObject::connect(this, &AppState::secretSetsChanged, this, &AppState::scheduleSave);
    // On desktop, closing the window ends the event loop without a scene
    // phase change: an edit still waiting for its debounced save is written now.
    if (QCoreApplication *application = QCoreApplication::instance())
        QObject::connect(application, &QCoreApplication::aboutToQuit, this, &AppState::flushPendingSave);
    // A run that starts or ends on a preview's repositories makes it stale,
    // including a preview read while the run was writing.
    QObject::connect(&m_engine, &UploadEngine::isUploadingChanged, this, [this] {
        QStringList elements;
        for (const RepositoryUpload &upload : m_engine.uploads())
            elements.append(upload.repository);
        m_preview.noteRun(elements);
    });
}

AppState::~AppState()
{
    // Teardown without a quit signal (tests, an embedding host) keeps the edit too.
    const QSignalBlocker quiet(this);
    flushPendingSave();
}

void AppState::flushPendingSave()
{
    if (m_saveTask && m_saveTask->isPending())
        saveNow();
}

void AppState::load()
{
    // Settings: unreadable or missing data silently means the defaults, and
    // the stored bytes are left alone.
    m_settings = AppSettings::defaults();
    if (const std::optional<QByteArray> data = m_preferences.data(SettingsKey)) {
        try {
            m_settings = decodeSettings(*data);
        } catch (...) {
        }
    }

    // Token, then presets. A failing token read leaves the presets unread:
    // whatever is stored must not be overwritten by an empty list later.
    try {
        if (const std::optional<QByteArray> bytes = m_store.read(TokenAccount))
            m_token = QString::fromUtf8(*bytes); // invalid sequences become U+FFFD
        if (const std::optional<QByteArray> bytes = m_store.read(SecretSetsAccount))
            m_secretSets = decodePresets(*bytes);
    } catch (...) {
        m_loadFailed = true;
        m_storageError = describeError(std::current_exception());
    }
}

void AppState::setNetworkAccessManager(QNetworkAccessManager *network)
{
    m_network = network;
}

void AppState::setWaitClock(std::shared_ptr<WaitClock> clock)
{
    if (!clock)
        return;
    m_clock = clock;
    m_pause->setWaitClock(clock);
    m_preview.setWaitClock(clock);
    m_engine.setWaitClock(std::move(clock));
}

QNetworkAccessManager *AppState::networkAccessManager()
{
    if (m_network)
        return m_network;
    if (!m_ownNetwork) {
        // Same set-up as the application's shared manager.
        m_ownNetwork = new QNetworkAccessManager(this);
        m_ownNetwork->setTransferTimeout(int(GitHubClient::defaultTransferTimeout.count()));
        m_ownNetwork->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    }
    return m_ownNetwork;
}

// ---------------------------------------------------------------------------
// Connection and catalogue

std::optional<GitHubClient> AppState::makeClient()
{
    if (m_token.isEmpty())
        return std::nullopt;
    const std::optional<QUrl> base = apiBaseURL(m_settings.serverURL);
    if (!base)
        return std::nullopt;
    GitHubClient client(*base, m_token, networkAccessManager(), m_transferTimeout);
    client.setETagCache(m_etags);
    // Answers that arrive after the connection changed tell of another token's quota.
    client.setQuotaObserver([self = QPointer<AppState>(this), connection = m_connection](const ApiQuota &quota) {
        if (self && self->m_connection == connection)
            self->setApiQuota(laterQuota(self->m_apiQuota, quota));
    });
    return client;
}

QCoro::Task<> AppState::connect(QString tokenText, QString serverText, QString accountText)
{
    QString token = trimmedBlanksAndLineBreaks(tokenText);
    if (token.isEmpty())
        token = m_token;
    const AccountInput account = parseAccountInput(accountText);
    const QString server = account.server ? *account.server : trimmedBlanksAndLineBreaks(serverText);
    const std::optional<QUrl> base = apiBaseURL(server);
    if (!base)
        throw GitHubError(0, invalidServerMessage);

    // The latest connect or disconnect wins: one that came after this call
    // started makes it end without changing anything.
    const quint64 action = ++m_connectionAction;

    // The token is verified before anything is stored.
    const GitHubClient client(*base, token, networkAccessManager(), m_transferTimeout);
    const QPointer<AppState> self(this);
    const GitHubUser user = co_await client.fetchUser();
    if (!self || m_connectionAction != action)
        co_return;

    // In the credential store before in memory: the application is never
    // shown connected with a token that was not saved.
    m_store.save(token.toUtf8(), TokenAccount);
    adoptConnection(token, AppSettings{server, account.account, user.login});
    try {
        m_preferences.setData(encodeSettings(m_settings), SettingsKey);
    } catch (...) {
        // Not stored; the connection itself stands.
    }
    // Joins the load that the screens may already have started for this connection.
    co_await loadRepositories();
}

void AppState::adoptConnection(const QString &token, const AppSettings &settings)
{
    // Every field is in place before any screen hears of the change: a screen
    // reacting to the new token must never pair it with the old server.
    ++m_connection;
    const bool settingsChanged = assign(m_settings, settings);
    const bool tokenChanged = assign(m_token, token);
    const bool repositoriesChanged = assign(m_repositories, {});
    // The quota belongs to a token on a server; the next answer brings the new one's.
    if (settingsChanged || tokenChanged) {
        setApiQuota(std::nullopt);
        forgetConnectionReads();
    }
    setLoadingRepositories(false); // a load of the previous connection no longer counts
    if (settingsChanged)
        Q_EMIT this->settingsChanged();
    if (repositoriesChanged)
        Q_EMIT this->repositoriesChanged();
    if (tokenChanged)
        Q_EMIT this->tokenChanged();
}

void AppState::disconnect()
{
    ++m_connectionAction;
    m_store.remove(TokenAccount);
    AppSettings settings = m_settings;
    settings.login.clear();
    adoptConnection(QString(), settings);
}

QCoro::Task<> AppState::loadRepositories()
{
    const std::optional<GitHubClient> client = makeClient();
    if (!client)
        co_return;
    const QPointer<AppState> self(this);
    const quint64 connection = m_connection;
    if (m_isLoadingRepositories && m_loadingConnection == connection) {
        // One load per connection at a time: a caller arriving meanwhile
        // waits for the running one instead of sending a second.
        while (self && m_isLoadingRepositories && m_loadingConnection == connection)
            co_await qCoro(this, &AppState::isLoadingRepositoriesChanged);
        co_return;
    }
    m_loadingConnection = connection;
    setLoadingRepositories(true);
    setRepositoriesError(std::nullopt);
    // Only an empty account means no filter; a blank one is passed on.
    const std::optional<QString> filter =
            m_settings.account.isEmpty() ? std::nullopt : std::optional<QString>(m_settings.account);

    std::optional<QList<Repository>> loaded;
    QString failure;
    try {
        loaded = co_await client->listRepositories(filter);
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    // A load of an account that is no longer connected writes nothing.
    if (!self || m_connection != connection)
        co_return;
    if (loaded) {
        setRepositories(*loaded);
        setRepositoriesError(std::nullopt);
    } else {
        setRepositoriesError(failure);
    }
    setLoadingRepositories(false);
}

// ---------------------------------------------------------------------------
// Presets

qsizetype AppState::presetIndex(const QUuid &id) const
{
    const auto found = std::find_if(m_secretSets.cbegin(), m_secretSets.cend(),
                                    [&](const SecretSet &set) { return set.id == id; });
    return found == m_secretSets.cend() ? -1 : found - m_secretSets.cbegin();
}

QUuid AppState::addSet()
{
    QString name = newSetName;
    const auto taken = [this](const QString &candidate) {
        return std::any_of(m_secretSets.cbegin(), m_secretSets.cend(),
                           [&](const SecretSet &set) { return set.name == candidate; });
    };
    for (qint64 number = 2; taken(name); ++number)
        name = newSetName + u' ' + QString::number(number);

    SecretSet set;
    set.id = QUuid::createUuid();
    set.name = name;
    set.secrets = {SecretItem{QUuid::createUuid(), QString(), QString()}};

    QList<SecretSet> sets = m_secretSets;
    sets.append(set);
    setSecretSets(sets);
    return set.id;
}

void AppState::duplicateSet(const QUuid &id)
{
    const qsizetype index = presetIndex(id);
    if (index < 0)
        return;
    SecretSet copy = m_secretSets.at(index);
    copy.id = QUuid::createUuid();
    copy.name += copySuffix;
    for (SecretItem &secret : copy.secrets)
        secret.id = QUuid::createUuid();
    for (VariableItem &variable : copy.variables)
        variable.id = QUuid::createUuid();
    copy.lastSentAt.reset();
    copy.secretWrites.clear();

    QList<SecretSet> sets = m_secretSets;
    sets.insert(index + 1, copy);
    setSecretSets(sets);
}

void AppState::deleteSet(const QUuid &id)
{
    QList<SecretSet> sets = m_secretSets;
    sets.removeIf([&](const SecretSet &set) { return set.id == id; });
    setSecretSets(sets);
}

SecretSet AppState::preset(const QUuid &id) const
{
    const qsizetype index = presetIndex(id);
    if (index >= 0)
        return m_secretSets.at(index);
    SecretSet placeholder;
    placeholder.id = id;
    return placeholder;
}

void AppState::setPreset(const QUuid &id, const SecretSet &value)
{
    const qsizetype index = presetIndex(id);
    if (index < 0)
        return; // the preset was deleted meanwhile
    // In place: an edit costs its own preset, not a copy of every other one.
    if (m_secretSets.at(index) == value)
        return;
    m_secretSets[index] = value;
    Q_EMIT presetChanged(id);
    Q_EMIT secretSetsChanged();
}

bool AppState::hasPreset(const QUuid &id) const
{
    return presetIndex(id) >= 0;
}

// ---------------------------------------------------------------------------
// Storage

void AppState::scheduleSave()
{
    if (m_saveTask)
        m_saveTask->cancel();
    m_saveTask = SaveTask::start(saveDelay, [state = QPointer<AppState>(this)] {
        if (state)
            state->saveNow();
    });
    Q_EMIT saveTaskChanged();
}

void AppState::saveNow()
{
    if (m_saveTask)
        m_saveTask->cancel();
    if (m_loadFailed) {
        setStorageError(lockedMessage);
        return;
    }
    try {
        m_store.save(encodePresets(m_secretSets), SecretSetsAccount);
        setStorageError(std::nullopt);
    } catch (...) {
        setStorageError(describeError(std::current_exception()));
    }
}

void AppState::setSettings(const AppSettings &settings)
{
    const QString server = m_settings.serverURL;
    if (!assign(m_settings, settings))
        return;
    if (m_settings.serverURL != server)
        forgetConnectionReads();
    Q_EMIT settingsChanged();
}

void AppState::setToken(const QString &token)
{
    if (!assign(m_token, token))
        return;
    forgetConnectionReads();
    Q_EMIT tokenChanged();
}

void AppState::forgetConnectionReads()
{
    // A new cache rather than a cleared one: answers still in flight for the
    // old connection land in the old one.
    m_etags = std::make_shared<ETagCache>();
    // Another account has its own limits; a run of the old one keeps its pause.
    m_pause = std::make_shared<ConnectionPause>(m_clock);
    m_preview.clear();
}

void AppState::setSecretSets(const QList<SecretSet> &secretSets)
{
    if (m_secretSets == secretSets)
        return;
    QHash<QUuid, const SecretSet *> before;
    before.reserve(m_secretSets.size());
    for (const SecretSet &set : m_secretSets)
        before.insert(set.id, &set);
    QList<QUuid> added, changed;
    for (const SecretSet &set : secretSets) {
        const SecretSet *was = before.take(set.id);
        if (!was)
            added.append(set.id);
        else if (!(*was == set))
            changed.append(set.id);
    }
    const QList<QUuid> removed = before.keys();
    m_secretSets = secretSets;
    for (const QUuid &id : removed)
        Q_EMIT presetRemoved(id);
    for (const QUuid &id : added)
        Q_EMIT presetAdded(id);
    for (const QUuid &id : changed)
        Q_EMIT presetChanged(id);
    Q_EMIT secretSetsChanged();
}

void AppState::setRepositories(const QList<Repository> &repositories)
{
    if (assign(m_repositories, repositories))
        Q_EMIT repositoriesChanged();
}

void AppState::setLoadingRepositories(bool loading)
{
    if (assign(m_isLoadingRepositories, loading))
        Q_EMIT isLoadingRepositoriesChanged();
}

void AppState::setRepositoriesError(const std::optional<QString> &error)
{
    if (assign(m_repositoriesError, error))
        Q_EMIT repositoriesErrorChanged();
}

void AppState::setApiQuota(const std::optional<ApiQuota> &quota)
{
    if (assign(m_apiQuota, quota))
        Q_EMIT apiQuotaChanged();
}

void AppState::setStorageError(const std::optional<QString> &error)
{
    if (assign(m_storageError, error))
        Q_EMIT storageErrorChanged();
}

} // namespace talvora
