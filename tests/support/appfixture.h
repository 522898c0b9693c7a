#pragma once

// An AppState wired to the test GitHub server through its own network manager,
// with the in-memory credential store and preferences.

#include "app/appstate.h"
#include "memorystores.h"
#include "support/testgithubserver.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QStringList>

#include <memory>
#include <string>

namespace talvora::testing {

// The test server answers at its root, while a server address given by the
// user reaches the API under "/api/v3": this manager takes that prefix off
// (and counts what it saw), so the whole address path of AppState is used.
class EnterpriseNetwork final : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

    int requests = 0;
    QStringList paths; // as AppState asked for them
    QStringList origins; // "scheme://host:port" of every request, as asked for

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override
    {
        ++requests;
        QNetworkRequest rewritten = request;
        QUrl url = request.url();
        const QString path = url.path(QUrl::FullyEncoded);
        paths << path;
        origins << url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
        if (path.startsWith(QLatin1String("/api/v3/")))
            url.setPath(path.mid(7), QUrl::StrictMode);
        // Tests never reach out: anything not on this machine goes nowhere.
        if (url.host() != QLatin1String("127.0.0.1"))
            url = QUrl(QStringLiteral("http://127.0.0.1:1/"));
        rewritten.setUrl(url);
        return QNetworkAccessManager::createRequest(op, rewritten, data);
    }
};

inline QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

struct AppFixture
{
    AppFixture()
    {
        server.start();
        network.setTransferTimeout(20000);
        network.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    }

    // A state already connected to the test server (token and settings stored
    // as connect leaves them), without having made any request.
    std::unique_ptr<AppState> connectedState(const QString &account = QString())
    {
        store.items.insert(TokenAccount, QByteArray(test::kDefaultTestToken));
        AppSettings settings{serverURL(), account, QStringLiteral("mona-dev")};
        preferences.values.insert(SettingsKey, encodeSettings(settings));
        return newState();
    }

    std::unique_ptr<AppState> newState()
    {
        auto state = std::make_unique<AppState>(store, preferences);
        state->setNetworkAccessManager(&network);
        return state;
    }

    [[nodiscard]] QString serverURL() const { return qs(server.baseURL()); }

    test::TestGitHubServer server;
    EnterpriseNetwork network;
    MemoryCredentialStore store;
    MemoryPreferences preferences;
};

} // namespace talvora::testing
