#include "app/connection.h"

#include "app/assign.h"
#include "github/githuberror.h"
#include "model/blanks.h"
#include "model/error.h"
#include "model/serveraddress.h"

#include <QNetworkAccessManager>

#include <qcoro/qcorosignal.h>

namespace talvora {

Connection::Connection(CredentialStore &store, Preferences &preferences, QObject *parent)
    : QObject(parent),
      m_store(store),
      m_preferences(preferences)
{ }

std::exception_ptr Connection::load()
{
    // Unreadable or missing settings silently mean the defaults, and the
    // stored bytes are left alone.
    m_settings = AppSettings::defaults();
    if (const std::optional<QByteArray> data = m_preferences.data(SettingsKey)) {
        try {
            m_settings = decodeSettings(*data);
        } catch (...) {
        }
    }
    try {
        if (const std::optional<QByteArray> bytes = m_store.read(TokenAccount))
            m_token = QString::fromUtf8(*bytes); // invalid sequences become U+FFFD
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

void Connection::setNetworkAccessManager(QNetworkAccessManager *network)
{
    m_network = network;
}

QNetworkAccessManager *Connection::networkAccessManager()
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

void Connection::setWaitClock(std::shared_ptr<WaitClock> clock)
{
    if (!clock)
        return;
    m_clock = clock;
    m_pause->setWaitClock(std::move(clock));
}

std::optional<GitHubClient> Connection::makeClient()
{
    if (m_token.isEmpty())
        return std::nullopt;
    const std::optional<QUrl> base = apiBaseURL(m_settings.serverURL);
    if (!base)
        return std::nullopt;
    GitHubClient client(*base, m_token, networkAccessManager(), m_transferTimeout);
    client.setETagCache(m_etags);
    // Answers that arrive after the connection changed tell of another token's quota.
    client.setQuotaObserver([self = QPointer<Connection>(this), generation = m_generation](const ApiQuota &quota) {
        if (self && self->m_generation == generation)
            self->setApiQuota(laterQuota(self->m_apiQuota, quota));
    });
    return client;
}

QCoro::Task<> Connection::connect(QString tokenText, QString serverText, QString accountText)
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
    const quint64 action = ++m_action;

    // The token is verified before anything is stored.
    const GitHubClient client(*base, token, networkAccessManager(), m_transferTimeout);
    const QPointer<Connection> self(this);
    const GitHubUser user = co_await client.fetchUser();
    if (!self || m_action != action)
        co_return;

    // In the credential store before in memory: the application is never
    // shown connected with a token that was not saved.
    m_store.save(token.toUtf8(), TokenAccount);
    adopt(token, AppSettings{server, account.account, user.login});
    try {
        m_preferences.setData(encodeSettings(m_settings), SettingsKey);
    } catch (...) {
        // Not stored; the connection itself stands.
    }
    // Joins the load that the screens may already have started for this connection.
    co_await loadRepositories();
}

void Connection::adopt(const QString &token, const AppSettings &settings)
{
    // Every field is in place before any screen hears of the change: a screen
    // reacting to the new token must never pair it with the old server.
    ++m_generation;
    const bool settingsChanged = assign(m_settings, settings);
    const bool tokenChanged = assign(m_token, token);
    const bool repositoriesChanged = assign(m_repositories, {});
    // The quota belongs to a token on a server; the next answer brings the new one's.
    if (settingsChanged || tokenChanged) {
        setApiQuota(std::nullopt);
        forgetReads();
    }
    setLoadingRepositories(false); // a load of the previous connection no longer counts
    if (settingsChanged)
        Q_EMIT this->settingsChanged();
    if (repositoriesChanged)
        Q_EMIT this->repositoriesChanged();
    if (tokenChanged)
        Q_EMIT this->tokenChanged();
}

void Connection::disconnect()
{
    ++m_action;
    m_store.remove(TokenAccount);
    AppSettings settings = m_settings;
    settings.login.clear();
    adopt(QString(), settings);
}

QCoro::Task<> Connection::loadRepositories()
{
    const std::optional<GitHubClient> client = makeClient();
    if (!client)
        co_return;
    const QPointer<Connection> self(this);
    const quint64 generation = m_generation;
    if (m_isLoadingRepositories && m_loadingGeneration == generation) {
        // One load per connection at a time: a caller arriving meanwhile
        // waits for the running one instead of sending a second.
        while (self && m_isLoadingRepositories && m_loadingGeneration == generation)
            co_await qCoro(this, &Connection::isLoadingRepositoriesChanged);
        co_return;
    }
    m_loadingGeneration = generation;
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
    if (!self || m_generation != generation)
        co_return;
    if (loaded) {
        setRepositories(*loaded);
        setRepositoriesError(std::nullopt);
    } else {
        setRepositoriesError(failure);
    }
    setLoadingRepositories(false);
}

void Connection::setSettings(const AppSettings &settings)
{
    const QString server = m_settings.serverURL;
    if (!assign(m_settings, settings))
        return;
    if (m_settings.serverURL != server)
        forgetReads();
    Q_EMIT settingsChanged();
}

void Connection::setToken(const QString &token)
{
    if (!assign(m_token, token))
        return;
    forgetReads();
    Q_EMIT tokenChanged();
}

void Connection::forgetReads()
{
    // A new cache rather than a cleared one: answers still in flight for the
    // old connection land in the old one.
    m_etags = std::make_shared<ETagCache>();
    // Another account has its own limits; a run of the old one keeps its pause.
    m_pause = std::make_shared<ConnectionPause>(m_clock);
    Q_EMIT replaced();
}

void Connection::setRepositories(const QList<Repository> &repositories)
{
    if (assign(m_repositories, repositories))
        Q_EMIT repositoriesChanged();
}

void Connection::setLoadingRepositories(bool loading)
{
    if (assign(m_isLoadingRepositories, loading))
        Q_EMIT isLoadingRepositoriesChanged();
}

void Connection::setRepositoriesError(const std::optional<QString> &error)
{
    if (assign(m_repositoriesError, error))
        Q_EMIT repositoriesErrorChanged();
}

void Connection::setApiQuota(const std::optional<ApiQuota> &quota)
{
    if (assign(m_apiQuota, quota))
        Q_EMIT apiQuotaChanged();
}

} // namespace talvora
