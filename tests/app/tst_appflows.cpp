// AppState workflows against the test GitHub server: connecting, the preset
// operations with their navigation, and the apply engine.

#include "app/appstate.h"
#include "app/sections/pages/pagessection.h"
#include "app/sections/pullrequests/pullrequestssection.h"
#include "app/ratelimitpause.h"
#include "app/waitclock.h"
#include "support/appfixture.h"
#include "github/githuberror.h"
#include "model/keychainstore.h"
#include "model/secretnames.h"
#include "model/serveraddress.h"
#include "support/taskrun.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTimeZone>
#include <QtTest>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <set>

using namespace talvora;
using namespace talvora::testing;
using test::finish;
using test::runToEnd;
using test::SecretDestination;
using test::startTask;

namespace {

using Kind = UploadResult::Status::Kind;

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::pending: return QStringLiteral("pending");
    case Kind::running: return QStringLiteral("running");
    case Kind::created: return QStringLiteral("created");
    case Kind::updated: return QStringLiteral("updated");
    case Kind::failed: return QStringLiteral("failed");
    case Kind::removed: return QStringLiteral("removed");
    case Kind::absent: return QStringLiteral("absent");
    case Kind::unchanged: return QStringLiteral("unchanged");
    case Kind::alwaysOn: return QStringLiteral("always on");
    case Kind::unavailable: return QStringLiteral("unavailable");
    }
    return {};
}

SecretItem secret(const QString &name, const QString &value)
{
    return SecretItem{QUuid::createUuid(), name, value};
}

SecretSet presetFor(const QStringList &repositories, const QList<SecretItem> &secrets)
{
    SecretSet set;
    set.name = QStringLiteral("Producción");
    set.secrets = secrets;
    set.repositories = repositories;
    return set;
}

QStringList addRepositories(test::TestGitHubServer &server, int count, const QString &owner = QStringLiteral("acme"))
{
    QStringList names;
    for (int i = 0; i < count; ++i) {
        const QString name = owner + QStringLiteral("/app-%1").arg(i, 2, 10, QLatin1Char('0'));
        server.addRepository(name.toStdString());
        names << name;
    }
    return names;
}

QStringList lineNames(const RepositoryUpload &upload)
{
    QStringList names;
    for (const UploadResult &line : upload.results)
        names << line.name;
    return names;
}

QList<Kind> lineKinds(const RepositoryUpload &upload)
{
    QList<Kind> kinds;
    for (const UploadResult &line : upload.results)
        kinds << line.status.kind;
    return kinds;
}

bool anyLine(const RepositoryUpload &upload, Kind kind)
{
    return std::any_of(upload.results.cbegin(), upload.results.cend(),
                       [&](const UploadResult &r) { return r.status.kind == kind; });
}

// The engine's clock for runs against a limiting server: it reads the
// server's clock, and a wait moves both forward at once after a short real
// pause, long enough for a lane that ignored the pause to send meanwhile.
class ServerWaitClock final : public WaitClock
{
public:
    explicit ServerWaitClock(test::TestGitHubServer &server) : m_server(server) { }

    [[nodiscard]] QDateTime now() const override
    {
        const auto since = m_server.now().time_since_epoch();
        return QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(since).count(),
                                              Qt::UTC);
    }

    QCoro::Task<> sleepFor(std::chrono::milliseconds duration) override
    {
        sleeps.push_back(duration);
        co_await QCoro::sleepFor(realPause);
        m_server.advanceClock(duration);
    }

    std::vector<std::chrono::milliseconds> sleeps;
    std::chrono::milliseconds realPause{400};

private:
    test::TestGitHubServer &m_server;
};

// A clock whose waits last until the test releases them; a released wait
// moves the time on by its own length.
class HeldWaitClock final : public WaitClock
{
public:
    struct Sleep
    {
        std::chrono::milliseconds duration;
        bool released = false;
    };

    ~HeldWaitClock() override
    {
        for (const auto &sleep : sleeps)
            sleep->released = true;
    }

    [[nodiscard]] QDateTime now() const override { return time; }

    QCoro::Task<> sleepFor(std::chrono::milliseconds duration) override
    {
        const auto sleep = std::make_shared<Sleep>(Sleep{duration});
        sleeps.push_back(sleep);
        while (!sleep->released)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }

    void release(size_t index)
    {
        time = time.addMSecs(sleeps.at(index)->duration.count());
        sleeps.at(index)->released = true;
    }

    QDateTime time = QDateTime::currentDateTimeUtc();
    std::vector<std::shared_ptr<Sleep>> sleeps;
};

// A secondary-limit refusal of `times` matching requests, asking to wait `seconds`.
test::Injection limitedFor(const std::string &method, const std::string &path, int seconds, int times = 1)
{
    test::Injection limited;
    limited.method = method;
    limited.pathPattern = path;
    limited.status = 429;
    limited.body = R"({"message":"You have exceeded a secondary rate limit."})";
    limited.headers = {{"Retry-After", std::to_string(seconds)}};
    limited.times = times;
    return limited;
}

// What happened around each pause of a run: the requests the client sent
// while it lasted, and the lines that had failed when it began.
struct PauseWatch
{
    PauseWatch(AppState &state, const EnterpriseNetwork &network)
    {
        QObject::connect(&state.uploadEngine(), &UploadEngine::uploadResumesAtChanged, &state,
                         [this, &state, &network] {
                             if (state.uploadEngine().uploadResumesAt() && !sentAtStart) {
                                 ++pauses;
                                 sentAtStart = network.requests;
                                 for (const RepositoryUpload &upload : state.uploadEngine().uploads())
                                     failedAtStart += UploadEngine::failedCount(upload);
                             } else if (!state.uploadEngine().uploadResumesAt() && sentAtStart) {
                                 sentDuring += network.requests - *sentAtStart;
                                 sentAtStart.reset();
                             }
                         });
    }
    int pauses = 0;
    int sentDuring = 0;
    int failedAtStart = 0;
    std::optional<int> sentAtStart;
};

// Successful PUTs per secret path: each secret must have been stored once.
std::map<std::string, int> storedPuts(const test::TestGitHubServer &server)
{
    std::map<std::string, int> puts;
    for (const test::RecordedRequest &request : server.requests("PUT", "/repos/*/secrets/*"))
        if (request.status == 201 || request.status == 204)
            ++puts[request.rawPath];
    return puts;
}

// The local time zone of this test process (set in main): not a whole number
// of hours from UTC, so a time shown in UTC cannot pass for local time.
const QTimeZone testZone = QTimeZone(5 * 3600 + 30 * 60);

using HeaderList = QList<std::pair<QString, QString>>;

int presetWrites(const MemoryCredentialStore &store)
{
    return int(std::count_if(store.writes.cbegin(), store.writes.cend(),
                             [](const auto &w) { return w.account == SecretSetsAccount; }));
}

} // namespace

class TestAppFlows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Connection and catalogue
    void connectStoresTokenThenSettingsAndLoadsCatalogue();
    void connectWithEmptyTokenReusesStoredToken();
    void accountAddressWinsOverServerField();
    void unusableServerFailsWithoutRequest_data();
    void unusableServerFailsWithoutRequest();
    void failedConnectChangesNothing_data();
    void failedConnectChangesNothing();
    void disconnectKeepsServerAndPresets();
    void failedReloadKeepsEarlierCatalogue();
    void screensSeeTheNewTokenOnlyWithItsServer();
    void disconnectWhileConnectingWins();
    void pendingSaveIsWrittenWhenTheStateGoes();

    // Presets and navigation
    void addSetNames_data();
    void addSetNames();
    void addSetBuildsBlankPreset();
    void duplicateSet_data();
    void duplicateSet();
    void presetBinding();

    // Apply engine
    void tenRepositoriesAtMostFourAtOnce();
    void settingsPagesAndSecretsInOrder();
    void settingsOnlyFetchesNoKey();
    void keyFetchFailure_data();
    void keyFetchFailure();
    void environmentTargetUsesTrimmedName();
    void oneFailingSecretLeavesOthersSent();
    void storedRepeatsAreReadOnceSoEveryLineEnds();
    void retryRerunsOnlyFailedRepositories();
    void refusals_data();
    void refusals();
    void secondStartDuringRunChangesNothing();
    void presetDeletedDuringRun();
    void stateDestroyedDuringRun();

    // Rate limits
    void secondaryLimitMidRunPausesEveryLane();
    void waitFollowsGitHubsRule_data();
    void waitFollowsGitHubsRule();
    void exhaustedQuotaFailsUnsentLinesAtOnce();
    void quotaFromLastAnswerAndApplyNotice();
    void pauseOutlivesTheRunThatAskedForIt();
    void previewWaitsOutTheRunsPause();
    void stepOwnErrorOutlivesTheExhaustedQuota_data();
    void stepOwnErrorOutlivesTheExhaustedQuota();

    // Stopping a run
    void stopLetsAnswersOnTheirWayLand();
    void stopDuringPauseEndsTheRunAtOnce();
};

// ---------------------------------------------------------------------------
// Connection and catalogue

void TestAppFlows::connectStoresTokenThenSettingsAndLoadsCatalogue()
{
    AppFixture f;
    addRepositories(f.server, 2, QStringLiteral("acme"));
    f.server.addRepository("mona-dev/tool");
    auto state = f.newState();
    QCOMPARE(state->settings().serverURL, PublicWebAddress);

    bool storedFirst = false;
    QObject::connect(state.get(), &AppState::tokenChanged, state.get(),
                     [&] { storedFirst = f.store.items.contains(TokenAccount); });

    const QString token = QString::fromLatin1(test::kDefaultTestToken);
    QCOMPARE(runToEnd(state->connect(QStringLiteral(" \t") + token + QStringLiteral("\n"),
                                     QStringLiteral("  ") + f.serverURL() + QStringLiteral(" "), QString()))
                     .failure(),
             QString());

    QVERIFY(storedFirst);
    QCOMPARE(f.store.items.value(TokenAccount), token.toUtf8());
    QCOMPARE(state->token(), token);
    const AppSettings expected{f.serverURL(), QString(), QStringLiteral("mona-dev")};
    QCOMPARE(state->settings(), expected);
    QCOMPARE(f.preferences.values.value(SettingsKey), encodeSettings(expected));
    QCOMPARE(state->repositories().size(), 3);
    QVERIFY(!state->isLoadingRepositories());
    QVERIFY(!state->repositoriesError());
    // The user is verified first, under the enterprise API path.
    QCOMPARE(f.network.paths.value(0), QStringLiteral("/api/v3/user"));
}

void TestAppFlows::connectWithEmptyTokenReusesStoredToken()
{
    AppFixture f;
    addRepositories(f.server, 2, QStringLiteral("acme"));
    f.server.addRepository("mona-dev/tool");
    auto state = f.connectedState();
    const QString token = state->token();

    QCOMPARE(runToEnd(state->connect(QStringLiteral(" \n "), f.serverURL(), QStringLiteral("@acme"))).failure(),
             QString());

    QCOMPARE(state->token(), token);
    QCOMPARE(f.store.items.value(TokenAccount), token.toUtf8());
    QCOMPARE(state->settings().account, QStringLiteral("acme"));
    QCOMPARE(decodeSettings(f.preferences.values.value(SettingsKey)).account, QStringLiteral("acme"));
    QCOMPARE(state->repositories().size(), 2);
    QCOMPARE(f.server.requests("GET", "/user").front().header("Authorization"),
             "Bearer " + std::string(test::kDefaultTestToken));
}

void TestAppFlows::accountAddressWinsOverServerField()
{
    AppFixture f;
    addRepositories(f.server, 1, QStringLiteral("acme"));
    f.server.addRepository("mona-dev/tool");
    auto state = f.newState();

    const QString account = f.serverURL() + QStringLiteral("/orgs/acme");
    QCOMPARE(runToEnd(state->connect(QString::fromLatin1(test::kDefaultTestToken),
                                     QStringLiteral("https://ghe.other.example"), account))
                     .failure(),
             QString());

    QCOMPARE(state->settings().serverURL, f.serverURL());
    QCOMPARE(state->settings().account, QStringLiteral("acme"));
    QCOMPARE(state->repositories().size(), 1);
    for (const QString &path : f.network.paths)
        QVERIFY2(path.startsWith(QLatin1String("/api/v3/")), qPrintable(path));
}

void TestAppFlows::unusableServerFailsWithoutRequest_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("account");
    QTest::newRow("space inside host") << QStringLiteral("https://ghe exa.example") << QString();
    QTest::newRow("no host") << QStringLiteral("https://") << QString();
    QTest::newRow("account named, server without host") << QStringLiteral("https://") << QStringLiteral("acme");
}

void TestAppFlows::unusableServerFailsWithoutRequest()
{
    QFETCH(QString, server);
    QFETCH(QString, account);
    AppFixture f;
    auto state = f.newState();
    const AppSettings before = state->settings();

    const std::exception_ptr error =
            runToEnd(state->connect(QString::fromLatin1(test::kDefaultTestToken), server, account)).error;
    QVERIFY(error);
    try {
        std::rethrow_exception(error);
    } catch (const GitHubError &e) {
        QCOMPARE(e.statusCode(), 0);
        QCOMPARE(e.message(), QStringLiteral("La URL del servidor no es válida."));
    } catch (...) {
        QFAIL("not a GitHubError");
    }
    QCOMPARE(f.network.requests, 0);
    QVERIFY(state->token().isEmpty());
    QCOMPARE(state->settings(), before);
    QVERIFY(f.store.items.isEmpty());
    QVERIFY(f.preferences.values.isEmpty());
}

void TestAppFlows::failedConnectChangesNothing_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("unreachable");
    QTest::addColumn<bool>("storeRefuses");
    QTest::addColumn<QString>("expected");
    QTest::newRow("token rejected") << QStringLiteral("ghp_wrong") << false << false
                                    << GitHubError::describe(401, QStringLiteral("Bad credentials"));
    QTest::newRow("server unreachable") << QString() << true << false << QString();
    QTest::newRow("store refuses token") << QString() << false << true
                                         << KeychainError(KeychainStatus::authFailed).errorDescription();
}

void TestAppFlows::failedConnectChangesNothing()
{
    QFETCH(QString, token);
    QFETCH(bool, unreachable);
    QFETCH(bool, storeRefuses);
    QFETCH(QString, expected);

    AppFixture f;
    addRepositories(f.server, 3);
    auto state = f.connectedState();
    QCOMPARE(runToEnd(state->loadRepositories()).failure(), QString());
    QCOMPARE(state->repositories().size(), 3);
    const AppSettings settings = state->settings();
    const QString storedToken = state->token();
    const auto items = f.store.items;
    const auto preferences = f.preferences.values;
    QSignalSpy tokenSpy(state.get(), &AppState::tokenChanged);
    QSignalSpy settingsSpy(state.get(), &AppState::settingsChanged);

    QString server = f.serverURL();
    if (unreachable)
        server = QStringLiteral("http://127.0.0.1:9"); // nothing listens there
    if (storeRefuses)
        f.store.saveFailures.insert(TokenAccount, KeychainStatus::authFailed);

    const std::exception_ptr error = runToEnd(state->connect(token, server, QStringLiteral("other"))).error;
    QVERIFY(error);
    if (!expected.isEmpty())
        QCOMPARE(describeError(error), expected);
    QCOMPARE(state->token(), storedToken);
    QCOMPARE(state->settings(), settings);
    QCOMPARE(state->repositories().size(), 3);
    QCOMPARE(f.store.items, items);
    QCOMPARE(f.preferences.values, preferences);
    QCOMPARE(tokenSpy.size(), 0);
    QCOMPARE(settingsSpy.size(), 0);
}

void TestAppFlows::disconnectKeepsServerAndPresets()
{
    AppFixture f;
    addRepositories(f.server, 2);
    auto state = f.connectedState(QStringLiteral("acme"));
    QCOMPARE(runToEnd(state->loadRepositories()).failure(), QString());
    state->addSet();

    state->disconnect();

    QVERIFY(state->token().isEmpty());
    QVERIFY(!f.store.items.contains(TokenAccount));
    QCOMPARE(state->settings(), (AppSettings{f.serverURL(), QStringLiteral("acme"), QString()}));
    QVERIFY(state->repositories().isEmpty());
    QCOMPARE(state->secretSets().size(), 1);
    QVERIFY(!state->makeClient());
    // The stored settings keep the login: only connect writes them.
    QCOMPARE(decodeSettings(f.preferences.values.value(SettingsKey)).login, QStringLiteral("mona-dev"));
}

void TestAppFlows::failedReloadKeepsEarlierCatalogue()
{
    AppFixture f;
    addRepositories(f.server, 2, QStringLiteral("acme"));
    // A blank account is a filter (matching nobody here), not "no filter".
    auto blank = f.connectedState(QStringLiteral(" "));
    QCOMPARE(runToEnd(blank->loadRepositories()).failure(), QString());
    QVERIFY(blank->repositories().isEmpty());
    QVERIFY(!blank->repositoriesError());
    blank.reset();

    auto state = f.connectedState();
    QCOMPARE(runToEnd(state->loadRepositories()).failure(), QString());
    QCOMPARE(state->repositories().size(), 2);
    f.server.injectStatus("GET", "/user/repos", 500);
    QCOMPARE(runToEnd(state->loadRepositories()).failure(), QString());
    QCOMPARE(state->repositories().size(), 2);
    QCOMPARE(state->repositoriesError(),
             std::optional(GitHubError::describe(500, QStringLiteral("Internal Server Error"))));
    QVERIFY(!state->isLoadingRepositories());
}

void TestAppFlows::screensSeeTheNewTokenOnlyWithItsServer()
{
    // Connected to a first server and account; the user switches to another
    // server with another token.
    AppFixture f;
    addRepositories(f.server, 2);
    auto state = f.connectedState();
    test::TestGitHubServer second;
    second.start();
    second.setToken("ghp_second");
    second.setUser("octo-second", std::nullopt);
    second.addRepository("octo-second/only");
    const QString secondURL = qs(second.baseURL());

    // A screen that reacts to any change of the connection by building a
    // client and loading the catalogue, as the preset list does.
    QStringList pairs;
    const auto react = [&] {
        if (const std::optional<GitHubClient> client = state->makeClient())
            pairs << client->baseURL().toString() + QLatin1Char(' ') + client->token();
        state->loadRepositories();
    };
    QObject::connect(state.get(), &AppState::tokenChanged, state.get(), react);
    QObject::connect(state.get(), &AppState::settingsChanged, state.get(), react);

    QCOMPARE(runToEnd(state->connect(QStringLiteral("ghp_second"), secondURL, QString())).failure(), QString());

    const QString expected = secondURL + QStringLiteral("/api/v3 ghp_second");
    QVERIFY(!pairs.isEmpty());
    for (const QString &pair : std::as_const(pairs))
        QCOMPARE(pair, expected);
    // One catalogue load for the connect, and it is the new account's.
    QCOMPARE(second.requests("GET", "/user/repos").size(), size_t(1));
    QVERIFY(f.server.requests("GET", "/user/repos").empty());
    QCOMPARE(state->repositories().size(), 1);
    QVERIFY(!state->repositoriesError());
    QVERIFY(!state->isLoadingRepositories());
}

void TestAppFlows::disconnectWhileConnectingWins()
{
    AppFixture f;
    addRepositories(f.server, 1);
    auto state = f.newState();
    f.server.injectDelay("GET", "/user", std::chrono::milliseconds(300), 1);

    const auto connecting =
            startTask(state->connect(QString::fromLatin1(test::kDefaultTestToken), f.serverURL(), QString()));
    QTest::qWait(50);
    state->disconnect();
    QVERIFY(finish(connecting));

    QVERIFY(!connecting->error);
    QVERIFY(state->token().isEmpty());
    QVERIFY(!f.store.items.contains(TokenAccount));
    QVERIFY(state->settings().login.isEmpty());
    QVERIFY(!f.preferences.values.contains(SettingsKey));
    QVERIFY(f.server.requests("GET", "/user/repos").empty());
}

void TestAppFlows::pendingSaveIsWrittenWhenTheStateGoes()
{
    AppFixture f;
    auto state = f.newState();
    state->addSet();
    state->scheduleSave();
    const QUuid id = state->secretSets().constFirst().id;
    state.reset(); // well inside the debounce delay
    const QList<SecretSet> stored = decodePresets(f.store.items.value(SecretSetsAccount));
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.constFirst().id, id);

    // Unreadable stored presets are never written over, not even then.
    f.store.items.insert(SecretSetsAccount, QByteArray("not json"));
    auto locked = f.newState();
    QVERIFY(locked->loadFailed());
    locked->addSet();
    locked->scheduleSave();
    locked.reset();
    QCOMPARE(f.store.items.value(SecretSetsAccount), QByteArray("not json"));
}

// ---------------------------------------------------------------------------
// Presets and navigation

void TestAppFlows::addSetNames_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << QStringList() << QStringLiteral("Nuevo preset");
    QTest::newRow("gap at 2") << QStringList{QStringLiteral("Nuevo preset"), QStringLiteral("Nuevo preset 3")}
                              << QStringLiteral("Nuevo preset 2");
    QTest::newRow("next is 3") << QStringList{QStringLiteral("Nuevo preset 2"), QStringLiteral("Nuevo preset")}
                               << QStringLiteral("Nuevo preset 3");
    QTest::newRow("case matters") << QStringList{QStringLiteral("nuevo preset")} << QStringLiteral("Nuevo preset");
    QTest::newRow("no trimming") << QStringList{QStringLiteral("Nuevo preset ")} << QStringLiteral("Nuevo preset");
}

void TestAppFlows::addSetNames()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);
    MemoryCredentialStore store;
    MemoryPreferences preferences;
    AppState state(store, preferences);
    QList<SecretSet> sets;
    for (const QString &name : existing) {
        sets << presetFor({}, {});
        sets.last().name = name;
    }
    state.setSecretSets(sets);

    state.addSet();
    QCOMPARE(state.secretSets().size(), existing.size() + 1);
    QCOMPARE(state.secretSets().last().name, expected);
}

void TestAppFlows::addSetBuildsBlankPreset()
{
    MemoryCredentialStore store;
    MemoryPreferences preferences;
    AppState state(store, preferences);
    const SecretSet other = presetFor({QStringLiteral("a/b")}, {secret(QStringLiteral("X"), QStringLiteral("1"))});
    state.setSecretSets({other});

    const QUuid id = state.addSet();

    const SecretSet created = state.secretSets().last();
    QCOMPARE(created.id, id);
    QVERIFY(created.id != other.id);
    QCOMPARE(created.secrets.size(), 1);
    QVERIFY(created.secrets[0].name.isEmpty() && created.secrets[0].value.isEmpty());
    QVERIFY(created.repositories.isEmpty());
    QCOMPARE(created.target, SecretTarget::actions);
    QVERIFY(created.environment.isEmpty());
    QVERIFY(!created.repositorySettings && !created.pages && !created.lastSentAt);
}

void TestAppFlows::duplicateSet_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("named") << QStringLiteral("Deploy") << QStringLiteral("Deploy (copia)");
    QTest::newRow("copy of copy") << QStringLiteral("Deploy (copia)") << QStringLiteral("Deploy (copia) (copia)");
    QTest::newRow("unnamed") << QString() << QStringLiteral(" (copia)");
}

void TestAppFlows::duplicateSet()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    MemoryCredentialStore store;
    MemoryPreferences preferences;
    AppState state(store, preferences);
    SecretSet first = presetFor({}, {});
    SecretSet original = presetFor(
            {QStringLiteral("acme/app"), QStringLiteral("acme/web")},
            {secret(QStringLiteral("A"), QStringLiteral("1")), secret(QStringLiteral("B"), QStringLiteral("2"))});
    original.name = name;
    original.target = SecretTarget::environment;
    original.environment = QStringLiteral(" prod ");
    original.repositorySettings = RepositorySettings::presetDefault();
    original.pages = PagesSettings{};
    original.lastSentAt = QDateTime::currentDateTimeUtc();
    SecretSet last = presetFor({}, {});
    state.setSecretSets({first, original, last});

    state.duplicateSet(original.id);

    QCOMPARE(state.secretSets().size(), 4);
    QCOMPARE(state.secretSets()[1], original);
    const SecretSet copy = state.secretSets()[2];
    QCOMPARE(state.secretSets()[3].id, last.id);
    QCOMPARE(copy.name, expected);
    QVERIFY(copy.id != original.id);
    QVERIFY(!copy.lastSentAt);
    QCOMPARE(copy.repositories, original.repositories);
    QCOMPARE(copy.target, original.target);
    QCOMPARE(copy.environment, original.environment);
    QCOMPARE(copy.repositorySettings, original.repositorySettings);
    QCOMPARE(copy.pages, original.pages);
    QCOMPARE(copy.secrets.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QVERIFY(copy.secrets[i].id != original.secrets[i].id);
        QCOMPARE(copy.secrets[i].name, original.secrets[i].name);
        QCOMPARE(copy.secrets[i].value, original.secrets[i].value);
    }

    state.duplicateSet(QUuid::createUuid()); // unknown: nothing happens
    QCOMPARE(state.secretSets().size(), 4);
}

void TestAppFlows::presetBinding()
{
    MemoryCredentialStore store;
    MemoryPreferences preferences;
    AppState state(store, preferences);
    SecretSet set = presetFor({QStringLiteral("acme/app")}, {secret(QStringLiteral("A"), QStringLiteral("1"))});
    state.setSecretSets({set});

    set.name = QStringLiteral("Renombrado");
    state.setPreset(set.id, set);
    QCOMPARE(state.preset(set.id), set);
    QCOMPARE(state.secretSets(), QList<SecretSet>{set});

    const QUuid missing = QUuid::createUuid();
    const SecretSet placeholder = state.preset(missing);
    QCOMPARE(placeholder.id, missing);
    QVERIFY(placeholder.name.isEmpty() && placeholder.secrets.isEmpty() && placeholder.repositories.isEmpty());
    QCOMPARE(placeholder.target, SecretTarget::actions);
    QVERIFY(!placeholder.repositorySettings && !placeholder.pages && !placeholder.lastSentAt);

    // A write after the preset was deleted is dropped.
    QSignalSpy spy(&state, &AppState::secretSetsChanged);
    state.deleteSet(set.id);
    state.setPreset(set.id, set);
    QVERIFY(state.secretSets().isEmpty());
    QCOMPARE(spy.size(), 1);
}

// ---------------------------------------------------------------------------
// Apply engine

void TestAppFlows::tenRepositoriesAtMostFourAtOnce()
{
    AppFixture f;
    const QStringList repositories = addRepositories(f.server, 10);
    f.server.setLatency(std::chrono::milliseconds(30));
    auto state = f.connectedState();
    const QList<SecretItem> secrets = {secret(QStringLiteral(" api_key "), QStringLiteral("valor «ñ»\nsegunda línea")),
                                       secret(QStringLiteral("db_password"), QStringLiteral("s3cr3t"))};
    const SecretSet set = presetFor(repositories, secrets);
    state->setSecretSets({set});
    const int writesBefore = presetWrites(f.store);

    QSignalSpy lineChanges(&state->uploadEngine(), &UploadEngine::uploadsChanged);
    QSignalSpy runs(&state->uploadEngine(), &UploadEngine::runStarted);
    int mostRunning = 0;
    QObject::connect(&state->uploadEngine(), &UploadEngine::uploadsChanged, state.get(), [&] {
        const auto &uploads = state->uploadEngine().uploads();
        mostRunning = std::max(mostRunning, int(std::count_if(uploads.cbegin(), uploads.cend(), [](const auto &u) {
                                   return anyLine(u, Kind::running);
                               })));
    });

    f.server.clearRequests();
    f.network.paths.clear();
    QCOMPARE(runToEnd(state->uploadEngine().start(set.id)).failure(), QString());

    QVERIFY(!state->uploadEngine().isUploading());
    QCOMPARE(runs.size(), 1); // the screens raise the progress sheet on it
    QVERIFY(f.server.maxInFlight() <= UploadEngine::maxConcurrentRepositories);
    QVERIFY(f.server.maxInFlight() >= 2);
    QVERIFY(mostRunning <= UploadEngine::maxConcurrentRepositories);
    // Screens follow live: every line is seen running, then ended.
    QVERIFY(lineChanges.size() >= 10 * 2 * 2);

    // Repositories start in list order: the first request of each, as the
    // client made them, comes in the order of the list.
    QStringList started;
    for (const QString &path : f.network.paths) {
        const QStringList parts = path.split(u'/');
        // "", "api", "v3", "repos", owner, name, ...
        if (parts.size() > 5 && parts[3] == QLatin1String("repos")) {
            const QString repository = parts[4] + u'/' + parts[5];
            if (!started.contains(repository))
                started << repository;
        }
    }
    QCOMPARE(started, repositories);

    // One key per repository; every value opens to what the preset holds.
    QCOMPARE(f.server.requests("GET", "/repos/*/actions/secrets/public-key").size(), size_t(10));
    QCOMPARE(state->uploadEngine().uploads().size(), 10);
    for (int i = 0; i < 10; ++i) {
        const RepositoryUpload &upload = state->uploadEngine().uploads()[i];
        QCOMPARE(upload.repository, repositories[i]);
        QCOMPARE(lineNames(upload), (QStringList{QStringLiteral("API_KEY"), QStringLiteral("DB_PASSWORD")}));
        QCOMPARE(lineKinds(upload), (QList<Kind>{Kind::created, Kind::created}));
        QCOMPARE(upload.results[0].id, secrets[0].id);
        const std::string repo = repositories[i].toStdString();
        QCOMPARE(f.server.secretValue(repo, SecretDestination::Actions, "API_KEY"),
                 std::optional(secrets[0].value.toStdString()));
        QCOMPARE(f.server.secretValue(repo, SecretDestination::Actions, "DB_PASSWORD"),
                 std::optional(secrets[1].value.toStdString()));
        QCOMPARE(f.server.secrets(repo, SecretDestination::Actions).size(), size_t(2));
    }
    QVERIFY(state->uploadEngine().failedRepositories().isEmpty());

    // A fully successful full run is recorded and saved at once.
    QVERIFY(state->secretSets()[0].lastSentAt);
    QCOMPARE(presetWrites(f.store), writesBefore + 1);
    QCOMPARE(decodePresets(f.store.items.value(SecretSetsAccount)), state->secretSets());
    QCOMPARE(state->uploadEngine().uploadSetName(), QStringLiteral("Producción"));
    QCOMPARE(state->uploadEngine().uploadDestination(), summary(set));
}

void TestAppFlows::settingsPagesAndSecretsInOrder()
{
    AppFixture f;
    f.server.addRepository("acme/site");
    f.server.setSecret("acme/site", SecretDestination::Actions, "TOKEN", "old");
    auto state = f.connectedState();
    SecretSet set = presetFor({QStringLiteral("acme/site")},
                              {secret(QStringLiteral("api_key"), QStringLiteral("k")),
                               secret(QStringLiteral("token"), QStringLiteral("new"))});
    set.name.clear();
    set.repositorySettings = RepositorySettings{PullRequestCreationPolicy::collaboratorsOnly, false, true, false, true};
    set.pages =
            PagesSettings{PagesBuildType::legacy, QStringLiteral("gh-pages"), QStringLiteral("/docs"), std::nullopt};
    state->setSecretSets({set});

    // Every change of a line, in the order it was made.
    QStringList log;
    QList<RepositoryUpload> previous;
    QObject::connect(&state->uploadEngine(), &UploadEngine::uploadsChanged, state.get(), [&] {
        const auto &uploads = state->uploadEngine().uploads();
        if (uploads.size() == 1 && previous.size() == 1 && previous[0].results.size() == uploads[0].results.size()) {
            for (qsizetype i = 0; i < uploads[0].results.size(); ++i) {
                if (uploads[0].results[i].status != previous[0].results[i].status)
                    log << uploads[0].results[i].name + u':' + kindName(uploads[0].results[i].status.kind);
            }
        }
        previous = uploads;
    });

    f.server.clearRequests();
    QCOMPARE(runToEnd(state->uploadEngine().start(set.id)).failure(), QString());

    const RepositoryUpload upload = state->uploadEngine().uploads().value(0);
    QCOMPARE(lineNames(upload),
             (QStringList{QStringLiteral("Ajustes de pull requests"), QStringLiteral("GitHub Pages"),
                          QStringLiteral("API_KEY"), QStringLiteral("TOKEN")}));
    QCOMPARE(upload.results[0].id, PullRequestsSection::lineID());
    QCOMPARE(upload.results[1].id, PagesSection::lineID());
    QCOMPARE(upload.results[3].id, set.secrets[1].id);
    QCOMPARE(lineKinds(upload), (QList<Kind>{Kind::updated, Kind::updated, Kind::created, Kind::updated}));
    QCOMPARE(log,
             (QStringList{QStringLiteral("Ajustes de pull requests:running"),
                          QStringLiteral("Ajustes de pull requests:updated"), QStringLiteral("GitHub Pages:running"),
                          QStringLiteral("GitHub Pages:updated"), QStringLiteral("API_KEY:running"),
                          QStringLiteral("API_KEY:created"), QStringLiteral("TOKEN:running"),
                          QStringLiteral("TOKEN:updated")}));
    QCOMPARE(state->uploadEngine().uploadSetName(), QStringLiteral("Sin nombre"));

    // Strictly one after another: settings, Pages, then the key and the secrets.
    const auto requests = f.server.requests();
    const auto firstIndex = [&](const std::string &method, const std::string &pattern) {
        for (size_t i = 0; i < requests.size(); ++i) {
            if (requests[i].method == method && test::TestGitHubServer::globMatch(pattern, requests[i].rawPath))
                return int(i);
        }
        return -1;
    };
    const int patch = firstIndex("PATCH", "/repos/acme/site");
    const int key = firstIndex("GET", "/repos/acme/site/actions/secrets/public-key");
    const int put = firstIndex("PUT", "/repos/acme/site/actions/secrets/*");
    QVERIFY(patch >= 0 && key > patch && put > key);
    for (int i = patch + 1; i < key; ++i)
        QVERIFY(requests[i].segments.size() < 4 || requests[i].segments[3] != "actions");
    QCOMPARE(f.server.settings("acme/site").pullRequestCreationPolicy,
             std::optional<std::string>("collaborators_only"));
    QCOMPARE(f.server.pages("acme/site").value().sourceBranch, std::optional<std::string>("gh-pages"));
    QCOMPARE(f.server.secretValue("acme/site", SecretDestination::Actions, "TOKEN"), std::optional<std::string>("new"));
}

void TestAppFlows::settingsOnlyFetchesNoKey()
{
    AppFixture f;
    f.server.addRepository("acme/app");
    test::RepositoryOptions readOnly;
    readOnly.admin = false;
    f.server.addRepository("acme/shared", readOnly);
    auto state = f.connectedState();
    SecretSet set = presetFor({QStringLiteral("acme/app"), QStringLiteral("acme/shared")}, {});
    set.repositorySettings = RepositorySettings::presetDefault();
    state->setSecretSets({set});

    QCOMPARE(runToEnd(state->uploadEngine().start(set.id)).failure(), QString());

    QCOMPARE(lineNames(state->uploadEngine().uploads()[0]), QStringList{QStringLiteral("Ajustes de pull requests")});
    QCOMPARE(lineKinds(state->uploadEngine().uploads()[0]), QList<Kind>{Kind::updated});
    const UploadResult refused = state->uploadEngine().uploads()[1].results.value(0);
    QCOMPARE(refused.status.kind, Kind::failed);
    QVERIFY(refused.status.message.contains(QLatin1String("403")));
    QVERIFY(!state->uploadEngine().uploads()[1].error);
    QVERIFY(f.server.requests("GET", "*public-key").empty());
    QCOMPARE(state->uploadEngine().failedRepositories(), QStringList{QStringLiteral("acme/shared")});
}

void TestAppFlows::keyFetchFailure_data()
{
    QTest::addColumn<bool>("withPages");
    QTest::newRow("secrets only") << false;
    QTest::newRow("with Pages") << true;
}

void TestAppFlows::keyFetchFailure()
{
    QFETCH(bool, withPages);
    AppFixture f;
    f.server.addRepository("acme/app");
    f.server.addRepository("acme/web");
    f.server.injectStatus("GET", "/repos/acme/app/*/public-key", 403,
                          std::string(R"({"message":"Resource not accessible"})"));
    auto state = f.connectedState();
    SecretSet set = presetFor(
            {QStringLiteral("acme/app"), QStringLiteral("acme/web")},
            {secret(QStringLiteral("A"), QStringLiteral("1")), secret(QStringLiteral("B"), QStringLiteral("2"))});
    if (withPages)
        set.pages = PagesSettings{PagesBuildType::workflow, QString(), QStringLiteral("/"), std::nullopt};
    state->setSecretSets({set});

    QCOMPARE(runToEnd(state->uploadEngine().start(set.id)).failure(), QString());

    const QString description = GitHubError::describe(403, QStringLiteral("Resource not accessible"));
    const RepositoryUpload failed = state->uploadEngine().uploads()[0];
    QVERIFY(f.server.requests("PUT", "/repos/acme/app/*").empty());
    if (withPages) {
        QVERIFY(!failed.error);
        QCOMPARE(failed.results[0].status, UploadResult::Status::updated());
        QCOMPARE(failed.results[1].status, UploadResult::Status::failed(description));
        QCOMPARE(failed.results[2].status, UploadResult::Status::failed(description));
        QCOMPARE(UploadEngine::failedCount(failed), 2);
    } else {
        QCOMPARE(failed.error, std::optional(description));
        for (const UploadResult &line : failed.results)
            QCOMPARE(line.status, UploadResult::Status::failed(QStringLiteral("No se envió")));
        QCOMPARE(UploadEngine::failedCount(failed), 2);
    }
    // The other repository is unaffected.
    QCOMPARE(lineKinds(state->uploadEngine().uploads()[1]).count(Kind::created), 2);
    QCOMPARE(state->uploadEngine().failedRepositories(), QStringList{QStringLiteral("acme/app")});
    QVERIFY(!state->secretSets()[0].lastSentAt);
}

void TestAppFlows::environmentTargetUsesTrimmedName()
{
    AppFixture f;
    f.server.addRepository("acme/app");
    auto state = f.connectedState();
    SecretSet set = presetFor({QStringLiteral("acme/app")}, {secret(QStringLiteral("A"), QStringLiteral("1"))});
    set.target = SecretTarget::environment;
    set.environment = QStringLiteral(" \tprod ");
    state->setSecretSets({set});

    QCOMPARE(runToEnd(state->uploadEngine().start(set.id)).failure(), QString());

    QVERIFY(f.server.hasEnvironment("acme/app", "prod"));
    QCOMPARE(f.server.environments("acme/app").size(), size_t(1));
    QCOMPARE(f.server.secretValue("acme/app", SecretDestination::Environment, "A", "prod"),
             std::optional<std::string>("1"));
    QCOMPARE(lineKinds(state->uploadEngine().uploads()[0]), QList<Kind>{Kind::created});
}

void TestAppFlows::oneFailingSecretLeavesOthersSent()
{
    AppFixture f;
    f.server.addRepository("acme/app");
    f.server.injectStatus("PUT", "/repos/acme/app/actions/secrets/B", 422,
                          std::string(R"({"message":"Validation Failed"})"));
    auto state = f.connectedState();
    const SecretSet set = presetFor({QStringLiteral("acme/app")},
                                    {secret(QStringLiteral("A"), QStringLiteral("1")),
                                     secret(QStringLiteral("B"), QStringLiteral("2")),
                                     secret(QStringLiteral("C"), QStringLiteral("3"))});
    state->setSecretSets({set});
    const int writesBefore = presetWrites(f.store);

    QCOMPARE(runToEnd(state->uploadEngine().start(set.id)).failure(), QString());

    const RepositoryUpload upload = state->uploadEngine().uploads()[0];
    QCOMPARE(lineKinds(upload), (QList<Kind>{Kind::created, Kind::failed, Kind::created}));
    QCOMPARE(upload.results[1].status.message, GitHubError::describe(422, QStringLiteral("Validation Failed")));
    QVERIFY(!upload.error);
    QCOMPARE(UploadEngine::failedCount(upload), 1);
    QCOMPARE(f.server.secrets("acme/app", SecretDestination::Actions).size(), size_t(2));
    // Not a clean run, so the last run stays; what it did write is kept and saved.
    QVERIFY(!state->secretSets()[0].lastSentAt);
    QCOMPARE(presetWrites(f.store), writesBefore + 1);
    const SecretSet stored = decodePresets(f.store.items.value(SecretSetsAccount)).first();
    QCOMPARE(stored.secretWrites.size(), 2);
    QVERIFY(secretWrittenAt(stored, set.secrets[0].id, u"acme/app"_qs));
    QVERIFY(secretWrittenAt(stored, set.secrets[2].id, u"acme/app"_qs));
}

// A stored preset naming one repository twice (in another case) and two
// secrets under one identifier: reading keeps the first of each, so the run
// has one line per step and none stays pending.
void TestAppFlows::storedRepeatsAreReadOnceSoEveryLineEnds()
{
    AppFixture f;
    f.server.addRepository("acme/app");
    f.server.addRepository("acme/web");
    const SecretItem first = secret(QStringLiteral("A"), QStringLiteral("1"));
    SecretItem sameID = secret(QStringLiteral("B"), QStringLiteral("2"));
    sameID.id = first.id;
    const SecretItem other = secret(QStringLiteral("C"), QStringLiteral("3"));
    const SecretSet stored = presetFor({QStringLiteral("Acme/App"), QStringLiteral("acme/web"),
                                        QStringLiteral("acme/APP"), QStringLiteral("acme/web")},
                                       {first, sameID, other});
    f.store.items.insert(SecretSetsAccount, encodePresets({stored}));
    auto state = f.connectedState();
    QCOMPARE(state->secretSets().size(), 1);
    const SecretSet read = state->secretSets().constFirst();
    QCOMPARE(read.repositories, (QStringList{QStringLiteral("Acme/App"), QStringLiteral("acme/web")}));
    QCOMPARE(read.secrets, (QList<SecretItem>{first, other}));

    QCOMPARE(runToEnd(state->uploadEngine().start(read.id)).failure(), QString());
    QVERIFY(!state->uploadEngine().isUploading());
    const QList<RepositoryUpload> uploads = state->uploadEngine().uploads();
    QCOMPARE(uploads.size(), 2);
    for (const RepositoryUpload &upload : uploads)
        QCOMPARE(lineKinds(upload), (QList<Kind>{Kind::created, Kind::created}));
    QCOMPARE(f.server.secrets("acme/app", SecretDestination::Actions),
             (std::map<std::string, std::string>{{"A", "1"}, {"C", "3"}}));
}

void TestAppFlows::retryRerunsOnlyFailedRepositories()
{
    AppFixture f;
    const QStringList repositories = addRepositories(f.server, 5);
    f.server.injectStatus("GET", "/repos/acme/app-01/actions/secrets/public-key", 500, std::nullopt, 1);
    f.server.injectStatus("PUT", "/repos/acme/app-03/actions/secrets/B", 500, std::nullopt, 1);
    auto state = f.connectedState();
    const SecretSet set = presetFor(
            repositories,
            {secret(QStringLiteral("A"), QStringLiteral("1")), secret(QStringLiteral("B"), QStringLiteral("2"))});
    state->setSecretSets({set});

    QCOMPARE(runToEnd(state->uploadEngine().start(set.id)).failure(), QString());
    const QStringList failed{repositories[1], repositories[3]};
    QCOMPARE(state->uploadEngine().failedRepositories(), failed);
    QVERIFY(!state->secretSets()[0].lastSentAt);
    const int writesBefore = presetWrites(f.store);

    f.server.clearRequests();
    const auto retry = startTask(state->uploadEngine().retryFailed());
    // The retry's list is in place before its first request: only the failed
    // repositories, every line pending again.
    QVERIFY(state->uploadEngine().isUploading());
    QCOMPARE(state->uploadEngine().uploads().size(), 2);
    for (const RepositoryUpload &upload : state->uploadEngine().uploads()) {
        QVERIFY(!upload.error);
        QCOMPARE(lineKinds(upload), (QList<Kind>{Kind::pending, Kind::pending}));
    }
    QCOMPARE(state->uploadEngine().uploads()[0].repository, failed[0]);
    QCOMPARE(state->uploadEngine().uploads()[1].repository, failed[1]);
    QVERIFY(finish(retry));

    QVERIFY(state->uploadEngine().failedRepositories().isEmpty());
    QCOMPARE(f.server.requests("GET", "/repos/*/public-key").size(), size_t(2));
    // A fully successful retry is not a full run: the last run stays, only
    // its writes are kept and saved.
    QVERIFY(!state->secretSets()[0].lastSentAt);
    QCOMPARE(presetWrites(f.store), writesBefore + 1);
    QCOMPARE(state->uploadEngine().uploadSetID(), std::optional(set.id));

    // Nothing left to retry: nothing happens.
    f.server.clearRequests();
    QCOMPARE(runToEnd(state->uploadEngine().retryFailed()).failure(), QString());
    QCOMPARE(f.server.requestCount(), size_t(0));
    QCOMPARE(state->uploadEngine().uploads().size(), 2);
}

void TestAppFlows::refusals_data()
{
    QTest::addColumn<QString>("why");
    QTest::newRow("no token") << QStringLiteral("token");
    QTest::newRow("unusable stored server") << QStringLiteral("server");
    QTest::newRow("unknown preset") << QStringLiteral("preset");
    QTest::newRow("no repositories") << QStringLiteral("repositories");
}

void TestAppFlows::refusals()
{
    QFETCH(QString, why);
    AppFixture f;
    f.server.addRepository("acme/app");
    auto state = f.connectedState();
    SecretSet set = presetFor({QStringLiteral("acme/app")}, {secret(QStringLiteral("A"), QStringLiteral("1"))});
    QUuid id = set.id;
    if (why == QLatin1String("token"))
        state->setToken(QString());
    if (why == QLatin1String("server"))
        state->setSettings(AppSettings{QStringLiteral("https://bad host"), QString(), QString()});
    if (why == QLatin1String("preset"))
        id = QUuid::createUuid();
    if (why == QLatin1String("repositories"))
        set.repositories.clear();
    state->setSecretSets({set});
    QSignalSpy uploads(&state->uploadEngine(), &UploadEngine::uploadsChanged);
    QSignalSpy sheet(&state->uploadEngine(), &UploadEngine::runStarted);

    QCOMPARE(runToEnd(state->uploadEngine().start(id)).failure(), QString());

    QCOMPARE(uploads.size(), 0);
    QCOMPARE(sheet.size(), 0);
    QVERIFY(!state->uploadEngine().uploadSetID());
    QCOMPARE(f.network.requests, 0);
}

void TestAppFlows::secondStartDuringRunChangesNothing()
{
    AppFixture f;
    f.server.addRepository("acme/app");
    f.server.addRepository("acme/other");
    f.server.setLatency(std::chrono::milliseconds(20));
    auto state = f.connectedState();
    const SecretSet first = presetFor({QStringLiteral("acme/app")}, {secret(QStringLiteral("A"), QStringLiteral("1"))});
    SecretSet second = presetFor({QStringLiteral("acme/other")}, {secret(QStringLiteral("B"), QStringLiteral("2"))});
    second.name = QStringLiteral("Otro");
    state->setSecretSets({first, second});

    const auto running = startTask(state->uploadEngine().start(first.id));
    QVERIFY(state->uploadEngine().isUploading());
    const QList<RepositoryUpload> uploads = state->uploadEngine().uploads();

    QCOMPARE(runToEnd(state->uploadEngine().start(second.id)).failure(), QString());
    QVERIFY(state->uploadEngine().isUploading());
    QCOMPARE(state->uploadEngine().uploadSetID(), std::optional(first.id));
    QCOMPARE(state->uploadEngine().uploadSetName(), first.name);
    QCOMPARE(state->uploadEngine().uploads().size(), 1);
    QCOMPARE(state->uploadEngine().uploads()[0].repository, uploads[0].repository);

    QVERIFY(finish(running));
    QVERIFY(f.server.requests("*", "/repos/acme/other*").empty());
}

void TestAppFlows::presetDeletedDuringRun()
{
    AppFixture f;
    const QStringList repositories = addRepositories(f.server, 3);
    f.server.setLatency(std::chrono::milliseconds(20));
    auto state = f.connectedState();
    const SecretSet set = presetFor(repositories, {secret(QStringLiteral("A"), QStringLiteral("1"))});
    state->setSecretSets({set});
    const int writesBefore = presetWrites(f.store);

    const auto running = startTask(state->uploadEngine().start(set.id));
    state->deleteSet(set.id);
    QVERIFY(finish(running));

    // The run finished from its copy; nothing came back to life or was saved.
    QVERIFY(!state->uploadEngine().isUploading());
    QVERIFY(state->secretSets().isEmpty());
    QVERIFY(state->uploadEngine().failedRepositories().isEmpty());
    QCOMPARE(presetWrites(f.store), writesBefore);
    QCOMPARE(f.server.secretValue(repositories[2].toStdString(), SecretDestination::Actions, "A"),
             std::optional<std::string>("1"));
}

void TestAppFlows::stateDestroyedDuringRun()
{
    AppFixture f;
    const QStringList repositories = addRepositories(f.server, 6);
    f.server.setLatency(std::chrono::milliseconds(30));
    auto state = f.connectedState();
    const SecretSet set = presetFor(repositories, {secret(QStringLiteral("A"), QStringLiteral("1"))});
    state->setSecretSets({set});

    const auto running = startTask(state->uploadEngine().start(set.id));
    QTRY_VERIFY(f.server.requestCount() >= 2);
    state.reset();

    // The run winds down without touching the state that is gone.
    QVERIFY(finish(running));
    QVERIFY(f.server.requestCount() < size_t(6 * 2));
}

// ---------------------------------------------------------------------------
// Rate limits

void TestAppFlows::secondaryLimitMidRunPausesEveryLane()
{
    AppFixture f;
    const QStringList repositories = addRepositories(f.server, 8);
    f.server.setSecret("acme/app-03", SecretDestination::Actions, "API_KEY", "old");
    // Four secret writes per 2 seconds: the run of 16 has to wait three times.
    test::RateLimits limits;
    limits.endpointPoints = 4 * 5;
    limits.pointsWindow = std::chrono::seconds(2);
    limits.status = 429;
    f.server.setRateLimits(limits);
    // One lane still waits for its key when the others are held back, and
    // gets it during the pause.
    f.server.injectDelay("GET", "/repos/acme/app-07/actions/secrets/public-key", std::chrono::milliseconds(250), 1);
    auto clock = std::make_shared<ServerWaitClock>(f.server);
    auto state = f.connectedState();
    state->setWaitClock(clock);
    const QList<SecretItem> secrets{secret(QStringLiteral("api_key"), QStringLiteral("clave ñ «1»")),
                                    secret(QStringLiteral("db_password"), QStringLiteral("contraseña"))};
    const SecretSet set = presetFor(repositories, secrets);
    state->setSecretSets({set});
    PauseWatch watch(*state, f.network);

    QCOMPARE(runToEnd(state->uploadEngine().start(set.id)).failure(), QString());

    QVERIFY(watch.pauses >= 3);
    QCOMPARE(watch.sentDuring, 0);
    QCOMPARE(watch.failedAtStart, 0);
    QVERIFY(!state->uploadEngine().uploadResumesAt());
    QVERIFY(!f.server.requests("PUT", "/repos/*").empty());
    for (const auto wait : clock->sleeps)
        QVERIFY(wait > std::chrono::milliseconds(0) && wait <= std::chrono::seconds(2));
    QVERIFY(state->uploadEngine().failedRepositories().isEmpty());
    for (const RepositoryUpload &upload : state->uploadEngine().uploads()) {
        const Kind first = upload.repository == QLatin1String("acme/app-03") ? Kind::updated : Kind::created;
        QCOMPARE(lineKinds(upload), (QList<Kind>{first, Kind::created}));
        for (const SecretItem &item : secrets)
            QCOMPARE(f.server.secretValue(upload.repository.toStdString(), SecretDestination::Actions,
                                          normalizedName(item).toStdString()),
                     std::optional(item.value.toStdString()));
    }
    // Refused writes were sent again as they were; none was stored twice.
    const auto puts = storedPuts(f.server);
    QCOMPARE(puts.size(), size_t(16));
    QVERIFY(std::all_of(puts.begin(), puts.end(), [](const auto &p) { return p.second == 1; }));
    QVERIFY(!f.server.requests("PUT", "/repos/*").empty());
    const auto all = f.server.requests();
    const auto refused =
            std::count_if(all.begin(), all.end(), [](const test::RecordedRequest &r) { return r.status == 429; });
    QVERIFY(refused >= 3);
    QCOMPARE(f.server.requests("GET", "/repos/*/public-key").size(), size_t(8));
    QVERIFY(state->secretSets()[0].lastSentAt);
}

void TestAppFlows::waitFollowsGitHubsRule_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<HeaderList>("headers");
    QTest::addColumn<int>("refusals");
    QTest::addColumn<QList<int>>("waitSeconds");
    QTest::addColumn<bool>("sent");

    using H = HeaderList;
    const QString secondary = QStringLiteral("You have exceeded a secondary rate limit.");
    QTest::newRow("retry-after 0: again at once")
            << 429 << secondary << H{{u"Retry-After"_qs, u"0"_qs}} << 1 << QList<int>{} << true;
    QTest::newRow("retry-after 7") << 403 << secondary << H{{u"Retry-After"_qs, u"7"_qs}} << 1 << QList<int>{7} << true;
    QTest::newRow("no retry-after: a minute") << 429 << secondary << H{} << 1 << QList<int>{60} << true;
    QTest::newRow("403 naming the limit, no headers") << 403 << secondary << H{} << 1 << QList<int>{60} << true;
    QTest::newRow("no request left: until the reset")
            << 403 << QStringLiteral("API rate limit exceeded for user ID 1.")
            << H{{u"X-RateLimit-Remaining"_qs, u"0"_qs}, {u"X-RateLimit-Limit"_qs, u"5000"_qs}} << 1 << QList<int>{150}
            << true;
    QTest::newRow("keeps failing: longer waits")
            << 429 << secondary << H{{u"Retry-After"_qs, u"0"_qs}} << 3 << QList<int>{60, 120} << true;
    QTest::newRow("gives up after a few tries")
            << 429 << secondary << H{{u"Retry-After"_qs, u"1"_qs}} << -1 << QList<int>{1, 60, 120, 240} << false;
}

void TestAppFlows::waitFollowsGitHubsRule()
{
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(HeaderList, headers);
    QFETCH(int, refusals);
    QFETCH(QList<int>, waitSeconds);
    QFETCH(bool, sent);

    AppFixture f;
    f.server.addRepository("acme/tools");
    auto clock = std::make_shared<ServerWaitClock>(f.server);
    clock->realPause = std::chrono::milliseconds(10);
    std::vector<std::pair<std::string, std::string>> answerHeaders;
    for (const auto &[name, value] : headers)
        answerHeaders.emplace_back(name.toStdString(), value.toStdString());
    if (std::any_of(headers.begin(), headers.end(), [](const auto &h) { return h.first == u"X-RateLimit-Limit"_qs; }))
        answerHeaders.emplace_back("X-RateLimit-Reset",
                                   std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                                          f.server.now().time_since_epoch() + std::chrono::seconds(150))
                                                          .count()));
    test::Injection limited;
    limited.method = "PUT";
    limited.pathPattern = "*/secrets/API_KEY";
    limited.status = status;
    limited.body = nlohmann::json{{"message", message.toStdString()}}.dump();
    limited.headers = answerHeaders;
    limited.times = refusals;
    f.server.inject(limited);
    auto state = f.connectedState();
    state->setWaitClock(clock);
    const SecretSet set = presetFor({QStringLiteral("acme/tools")},
                                    {secret(QStringLiteral("API_KEY"), QStringLiteral("v")),
                                     secret(QStringLiteral("OTHER"), QStringLiteral("w"))});
    state->setSecretSets({set});

    QCOMPARE(runToEnd(state->uploadEngine().start(set.id)).failure(), QString());

    QList<int> waited;
    for (const auto wait : clock->sleeps)
        waited << int(std::chrono::duration_cast<std::chrono::seconds>(wait + std::chrono::milliseconds(999)).count());
    if (QTest::currentDataTag() == QByteArrayLiteral("no request left: until the reset"))
        QVERIFY(waited.size() == 1 && waited[0] >= 149 && waited[0] <= 150);
    else
        QCOMPARE(waited, waitSeconds);
    const RepositoryUpload upload = state->uploadEngine().uploads().value(0);
    const auto puts = f.server.requests("PUT", "*/secrets/API_KEY");
    if (sent) {
        QCOMPARE(lineKinds(upload), (QList<Kind>{Kind::created, Kind::created}));
        QCOMPARE(puts.size(), size_t(refusals + 1));
        QCOMPARE(f.server.secretValue("acme/tools", SecretDestination::Actions, "API_KEY"),
                 std::optional<std::string>("v"));
    } else {
        // The line shows GitHub's refusal, never a permission error; the next secret still goes.
        QCOMPARE(lineKinds(upload), (QList<Kind>{Kind::failed, Kind::created}));
        QCOMPARE(upload.results[0].status.message, QStringLiteral("GitHub limitó las peticiones (429): ") + message);
        QCOMPARE(puts.size(), size_t(RateLimitPause::maxAttempts));
    }
}

void TestAppFlows::exhaustedQuotaFailsUnsentLinesAtOnce()
{
    AppFixture f;
    const QStringList repositories = addRepositories(f.server, 6);
    f.server.setPrimaryQuota(0, std::chrono::minutes(20));
    f.server.setLatency(std::chrono::milliseconds(20));
    auto clock = std::make_shared<ServerWaitClock>(f.server);
    auto state = f.connectedState();
    state->setWaitClock(clock);
    SecretSet set = presetFor(
            repositories,
            {secret(QStringLiteral("A"), QStringLiteral("1")), secret(QStringLiteral("B"), QStringLiteral("2"))});
    set.repositorySettings = RepositorySettings{};
    state->setSecretSets({set});

    QCOMPARE(runToEnd(state->uploadEngine().start(set.id)).failure(), QString());

    // Only the first request of each lane went out, all of them before the first answer came.
    QCOMPARE(f.server.requestCount(), size_t(UploadEngine::maxConcurrentRepositories));
    QVERIFY(clock->sleeps.empty());
    QVERIFY(state->apiQuota());
    QCOMPARE(state->apiQuota()->remaining, 0);
    const QDateTime resetAt = state->apiQuota()->resetAt;
    QVERIFY(qAbs(resetAt.secsTo(clock->now()) + 20 * 60) <= 2);
    const QString expected = QStringLiteral("Límite de la API agotado hasta las ")
            + resetAt.toTimeZone(testZone).toString(u"HH:mm"_qs) + u'.';
    for (const RepositoryUpload &upload : state->uploadEngine().uploads()) {
        QVERIFY(!upload.error);
        for (const UploadResult &line : upload.results)
            QCOMPARE(line.status, UploadResult::Status::failed(expected));
    }
    QCOMPARE(state->uploadEngine().failedRepositories(), repositories);
    QVERIFY(!state->uploadEngine().isUploading());
    QVERIFY(!state->secretSets()[0].lastSentAt);
}

void TestAppFlows::quotaFromLastAnswerAndApplyNotice()
{
    AppFixture f;
    const QStringList repositories = addRepositories(f.server, 3);
    test::RateLimits limits;
    limits.primaryLimit = 40;
    f.server.setRateLimits(limits);
    auto state = f.connectedState();
    SecretSet small = presetFor(
            repositories,
            {secret(QStringLiteral("A"), QStringLiteral("1")), secret(QStringLiteral("B"), QStringLiteral("2"))});
    SecretSet large = small;
    large.id = QUuid::createUuid();
    large.repositories = addRepositories(f.server, 6, QStringLiteral("big"));
    large.repositorySettings = RepositorySettings{};
    large.pages = PagesSettings{PagesBuildType::legacy, QString(), QStringLiteral("/"), std::nullopt};
    large.target = SecretTarget::environment;
    large.environment = QStringLiteral("prod");
    state->setSecretSets({small, large});

    // Settings 2 (read, write), Pages 2 + branch 1 + default branch 1, environment 2, key 1, secrets 2.
    QCOMPARE(UploadEngine::estimatedRequests(large, 6), 6 * 11);
    QCOMPARE(UploadEngine::estimatedRequests(small, 3), 3 * 3);
    // Nothing is known before an answer told it.
    QVERIFY(!state->apiQuota());
    QCOMPARE(state->uploadEngine().quotaNotice(large, state->apiQuota()), QString());

    QCOMPARE(runToEnd(state->uploadEngine().start(small.id)).failure(), QString());
    QVERIFY(state->uploadEngine().failedRepositories().isEmpty());
    QVERIFY(state->apiQuota());
    QCOMPARE(state->apiQuota()->limit, 40);
    QCOMPARE(state->apiQuota()->remaining, 40 - 9);
    QCOMPARE(state->apiQuota()->resetAt.timeSpec(), Qt::UTC);
    QVERIFY(qAbs(QDateTime::currentDateTimeUtc().secsTo(state->apiQuota()->resetAt) - 3600) <= 2);

    QCOMPARE(state->uploadEngine().quotaNotice(large, state->apiQuota()),
             QStringLiteral("Esta ejecución necesita unas 66 peticiones y quedan 31."));
    QCOMPARE(state->uploadEngine().quotaNotice(small, state->apiQuota()), QString());

    // A new connection forgets the old token's quota.
    state->disconnect();
    QVERIFY(!state->apiQuota());
}

void TestAppFlows::pauseOutlivesTheRunThatAskedForIt()
{
    AppFixture f;
    addRepositories(f.server, 2);
    f.server.setLatency(std::chrono::milliseconds(300));
    // First run: app-00 is asked to wait a minute; app-01's write, already on
    // its way, is then asked to wait an hour, so the run gives up while the
    // minute's wait still sleeps.
    f.server.injectDelay("GET", "/repos/acme/app-01/actions/secrets/public-key", std::chrono::milliseconds(150), 1);
    f.server.inject(limitedFor("PUT", "/repos/acme/app-00/actions/secrets/A", 60));
    f.server.inject(limitedFor("PUT", "/repos/acme/app-01/actions/secrets/A", 3600));
    auto clock = std::make_shared<HeldWaitClock>();
    auto state = f.connectedState();
    state->setWaitClock(clock);
    const SecretSet set = presetFor({u"acme/app-00"_qs, u"acme/app-01"_qs}, {secret(u"A"_qs, u"1"_qs)});
    state->setSecretSets({set});

    QCOMPARE(runToEnd(state->uploadEngine().start(set.id)).failure(), QString());
    QCOMPARE(state->uploadEngine().failedRepositories().size(), 2);
    QCOMPARE(clock->sleeps.size(), size_t(1));
    QVERIFY(!state->uploadEngine().uploadResumesAt()); // no run, no countdown

    // The retry waits out what is left of the minute GitHub asked for: its
    // countdown shows at once, and nothing goes out before it ends.
    f.server.inject(limitedFor("PUT", "/repos/acme/app-00/actions/secrets/A", 120));
    const int sentBefore = f.network.requests;
    const auto retrying = startTask(state->uploadEngine().retryFailed());
    QTRY_VERIFY(state->uploadEngine().uploadResumesAt());
    QCOMPARE(*state->uploadEngine().uploadResumesAt(), clock->time.addSecs(60));
    QTest::qWait(100);
    QCOMPARE(f.network.requests, sentBefore);

    // Then app-00 is asked for two minutes more: the same pause, longer.
    clock->release(0);
    QTRY_COMPARE(clock->sleeps.size(), size_t(2));
    QCOMPARE(*state->uploadEngine().uploadResumesAt(), clock->time.addSecs(120));
    QVERIFY(state->uploadEngine().isUploading());
    clock->release(1);
    QVERIFY(finish(retrying));
    QVERIFY(!state->uploadEngine().uploadResumesAt());
    QVERIFY(state->uploadEngine().failedRepositories().isEmpty());
}

void TestAppFlows::previewWaitsOutTheRunsPause()
{
    AppFixture f;
    const QStringList names = addRepositories(f.server, 6);
    f.server.inject(limitedFor("PUT", "/repos/acme/app-00/actions/secrets/A", 60));
    auto clock = std::make_shared<HeldWaitClock>();
    auto state = f.connectedState();
    state->setWaitClock(clock);
    const SecretSet applied = presetFor({names[0]}, {secret(u"A"_qs, u"1"_qs)});
    const SecretSet read = presetFor(names.mid(1), {secret(u"B"_qs, u"2"_qs)});
    state->setSecretSets({applied, read});

    const auto running = startTask(state->uploadEngine().start(applied.id));
    QTRY_VERIFY(state->uploadEngine().uploadResumesAt());
    const int sentAtPause = f.network.requests;
    f.server.resetMaxInFlight();

    // "Estado en GitHub" opened meanwhile: it waits with the run, and its
    // countdown is the run's.
    const auto reading = startTask(state->previewEngine().start(read.id));
    QTRY_VERIFY(state->previewEngine().isReading());
    QTest::qWait(200);
    QCOMPARE(f.network.requests, sentAtPause);
    QCOMPARE(f.server.maxInFlight(), 0);
    QCOMPARE(state->previewEngine().resumesAt(), state->uploadEngine().uploadResumesAt());
    QCOMPARE(clock->sleeps.size(), size_t(1)); // one wait for both

    clock->release(0);
    QVERIFY(finish(reading));
    QVERIFY(finish(running));
    QVERIFY(!state->previewEngine().resumesAt());
    QVERIFY(state->uploadEngine().failedRepositories().isEmpty());
    QCOMPARE(PreviewEngine::counts(*state->previewEngine().preview()).errors, 0);
}

void TestAppFlows::stepOwnErrorOutlivesTheExhaustedQuota_data()
{
    QTest::addColumn<bool>("environment");
    QTest::addColumn<QString>("slowPath");
    QTest::newRow("key") << false << u"/repos/acme/app-00/actions/secrets/public-key"_qs;
    QTest::newRow("environment") << true << u"/repos/acme/app-00/environments/prod"_qs;
}

void TestAppFlows::stepOwnErrorOutlivesTheExhaustedQuota()
{
    QFETCH(bool, environment);
    QFETCH(QString, slowPath);

    AppFixture f;
    addRepositories(f.server, 2);
    // app-01's first answer uses the quota up for twenty minutes; app-00's
    // step, on its way by then, fails later by itself (it takes too long).
    f.server.setPrimaryQuota(0, std::chrono::minutes(20));
    f.server.injectDelay("GET", slowPath.toStdString(), std::chrono::milliseconds(1500), 1);
    auto state = f.connectedState();
    state->setTransferTimeout(std::chrono::milliseconds(400));
    SecretSet set =
            presetFor({u"acme/app-00"_qs, u"acme/app-01"_qs}, {secret(u"A"_qs, u"1"_qs), secret(u"B"_qs, u"2"_qs)});
    if (environment) {
        set.target = SecretTarget::environment;
        set.environment = u"prod"_qs;
    }
    state->setSecretSets({set});

    QCOMPARE(runToEnd(state->uploadEngine().start(set.id)).failure(), QString());

    const RepositoryUpload slow = state->uploadEngine().uploads().at(0);
    const RepositoryUpload limited = state->uploadEngine().uploads().at(1);
    QVERIFY(!limited.error);
    const QString quotaText = limited.results.at(0).status.message;
    QVERIFY2(quotaText.startsWith(u"Límite de la API agotado"_qs), qPrintable(quotaText));
    QVERIFY2(slow.error && !slow.error->isEmpty() && *slow.error != quotaText,
             qPrintable(slow.error.value_or(u"no error"_qs)));
    for (const UploadResult &line : slow.results)
        QCOMPARE(line.status, UploadResult::Status::failed(UploadEngine::notSentMessage));
}

// ---------------------------------------------------------------------------
// Stopping a run

void TestAppFlows::stopLetsAnswersOnTheirWayLand()
{
    AppFixture f;
    const QStringList repositories = addRepositories(f.server, 6);
    f.server.setLatency(std::chrono::milliseconds(250));
    auto state = f.connectedState();
    const QList<SecretItem> secrets{secret(u"A"_qs, u"1"_qs), secret(u"B"_qs, u"2"_qs)};
    const SecretSet set = presetFor(repositories, secrets);
    state->setSecretSets({set});
    UploadEngine &engine = state->uploadEngine();
    QSignalSpy stopping(&engine, &UploadEngine::stoppingChanged);

    const auto running = startTask(state->uploadEngine().start(set.id));
    QTRY_VERIFY(!f.server.requests("PUT", "/repos/*").empty());
    const int sentAtStop = f.network.requests;
    engine.stop();
    QVERIFY(engine.isStopping());
    engine.stop(); // a second press changes nothing
    QCOMPARE(stopping.size(), 1);
    QVERIFY(finish(running));

    QCOMPARE(f.network.requests, sentAtStop);
    QVERIFY(!state->uploadEngine().isUploading());
    QVERIFY(!engine.isStopping());
    int landed = 0;
    int stopped = 0;
    for (const RepositoryUpload &upload : state->uploadEngine().uploads()) {
        QVERIFY(!upload.error);
        for (qsizetype i = 0; i < upload.results.size(); ++i) {
            const UploadResult::Status &status = upload.results[i].status;
            const std::optional<std::string> held =
                    f.server.secretValue(upload.repository.toStdString(), SecretDestination::Actions,
                                         normalizedName(secrets[i]).toStdString());
            if (status.kind == Kind::created) {
                ++landed;
                QCOMPARE(held, std::optional(secrets[i].value.toStdString()));
            } else {
                ++stopped;
                QCOMPARE(status, UploadResult::Status::failed(RateLimitPause::stoppedText));
                QVERIFY(!held);
            }
        }
    }
    QVERIFY(landed > 0);
    QVERIFY(stopped > 0);
    const auto puts = storedPuts(f.server);
    QVERIFY(std::all_of(puts.begin(), puts.end(), [](const auto &p) { return p.second == 1; }));
    QVERIFY(!state->secretSets()[0].lastSentAt);

    // The retry covers every line that was not sent.
    const QStringList failed = state->uploadEngine().failedRepositories();
    QVERIFY(!failed.isEmpty());
    QCOMPARE(runToEnd(state->uploadEngine().retryFailed()).failure(), QString());
    QCOMPARE(state->uploadEngine().uploads().size(), failed.size());
    QVERIFY(state->uploadEngine().failedRepositories().isEmpty());
    for (const QString &repository : repositories)
        QCOMPARE(f.server.secretValue(repository.toStdString(), SecretDestination::Actions, "B"),
                 std::optional<std::string>("2"));
}

void TestAppFlows::stopDuringPauseEndsTheRunAtOnce()
{
    AppFixture f;
    f.server.addRepository("acme/tools");
    f.server.inject(limitedFor("PUT", "/repos/acme/tools/actions/secrets/A", 600));
    auto clock = std::make_shared<HeldWaitClock>();
    auto state = f.connectedState();
    state->setWaitClock(clock);
    const SecretSet set = presetFor({u"acme/tools"_qs}, {secret(u"A"_qs, u"1"_qs), secret(u"B"_qs, u"2"_qs)});
    state->setSecretSets({set});

    const auto running = startTask(state->uploadEngine().start(set.id));
    QTRY_VERIFY(state->uploadEngine().uploadResumesAt());
    const int sentAtStop = f.network.requests;
    state->uploadEngine().stop();
    QVERIFY(!state->uploadEngine().uploadResumesAt());
    // Ends without the wait running out.
    QVERIFY(finish(running, std::chrono::seconds(5)));
    QVERIFY(!clock->sleeps.at(0)->released);

    QCOMPARE(f.network.requests, sentAtStop);
    const UploadResult::Status stopped = UploadResult::Status::failed(RateLimitPause::stoppedText);
    QCOMPARE(state->uploadEngine().uploads().at(0).results.at(0).status, stopped); // refused, so never stored
    QCOMPARE(state->uploadEngine().uploads().at(0).results.at(1).status, stopped);
    QVERIFY(!f.server.secretValue("acme/tools", SecretDestination::Actions, "A"));
    QCOMPARE(state->uploadEngine().failedRepositories(), QStringList{u"acme/tools"_qs});
}

int main(int argc, char **argv)
{
    // Times are shown in the device's zone: fix one for the expected texts.
    qputenv("TZ", "<+0530>-5:30");
    tzset();
    QCoreApplication app(argc, argv);
    TestAppFlows test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_appflows.moc"
