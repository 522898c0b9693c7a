// What the application does when GitHub or the credential store fails: an
// apply run, the catalogue and the stored presets facing every fault the test
// server and the in-memory store can produce. Nothing may crash, every failure
// must reach the user in Spanish, and nothing the user stored may be lost.

#include "app/appstate.h"
#include "support/appfixture.h"
#include "support/faultkinds.h"
#include "model/keychainstore.h"
#include "support/taskrun.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QtTest>

#include <map>
#include <memory>

using namespace talvora;
using namespace talvora::testing;
using test::runToEnd;
using test::SecretDestination;

namespace {

using Kind = UploadResult::Status::Kind;
using Status = UploadResult::Status;

// ---- The apply run --------------------------------------------------------

const QString environment = QStringLiteral("production");

// The requests of one repository's run that a fault can hit, in the order sent.
enum class Step {
    Settings, // PATCH the repository
    PagesRead, // GET the Pages site
    PagesBranch, // GET the source branch
    PagesCreate, // POST the Pages site
    EnvironmentRead, // GET the environment
    EnvironmentCreate, // PUT the environment
    Key, // GET the public key
    SecretA, // PUT each secret
    SecretB,
    SecretC,
};

struct Planted
{
    int repository;
    Step step;
    Fault fault;
};

// About a fifth of all requests fail, each kind of fault at least once, at
// every step a fault can hit. A 404 where a 404 is an answer (no Pages site,
// no branch, no environment) is not a fault, so those steps get others.
const Planted plan[] = {
        {0, Step::Settings, Fault::ServerErrorJson},
        {0, Step::SecretB, Fault::UnprocessableBare},
        {1, Step::Settings, Fault::UnauthorizedBare},
        {1, Step::SecretC, Fault::Dropped},
        {2, Step::PagesRead, Fault::ServerErrorHtml},
        {2, Step::SecretA, Fault::ForbiddenBare},
        {3, Step::PagesRead, Fault::MalformedSuccess},
        {3, Step::Key, Fault::UnauthorizedJson},
        {4, Step::PagesBranch, Fault::ForbiddenJson},
        {4, Step::SecretA, Fault::ServerErrorBare},
        {5, Step::PagesBranch, Fault::Truncated},
        {5, Step::SecretB, Fault::ForbiddenJson},
        {6, Step::PagesCreate, Fault::UnprocessableJson},
        {6, Step::SecretC, Fault::Truncated},
        {7, Step::PagesCreate, Fault::NotFoundBare},
        {7, Step::SecretB, Fault::ServerErrorHtml},
        {8, Step::EnvironmentRead, Fault::ServerErrorJson},
        {9, Step::EnvironmentCreate, Fault::UnprocessableJson},
        {10, Step::Key, Fault::NotFoundJson},
        {11, Step::Settings, Fault::ServerErrorHtml},
        {11, Step::Key, Fault::Dropped},
        {12, Step::PagesCreate, Fault::UnauthorizedBare},
        {12, Step::Key, Fault::TimedOut},
        {13, Step::Settings, Fault::UnprocessableBare},
        {13, Step::Key, Fault::WrongShapeSuccess},
        {14, Step::Settings, Fault::TimedOut},
        {14, Step::SecretB, Fault::UnauthorizedJson},
        {15, Step::PagesRead, Fault::TimedOut},
        {15, Step::SecretA, Fault::NotFoundBare},
        {16, Step::Settings, Fault::ForbiddenBare},
        {16, Step::EnvironmentRead, Fault::Truncated},
        {17, Step::PagesBranch, Fault::MalformedSuccess},
        {17, Step::SecretB, Fault::ForbiddenJson},
        {18, Step::SecretC, Fault::ServerErrorJson},
        // 19 meets no fault.
};

QString repositoryName(int index)
{
    return QStringLiteral("acme/app-%1").arg(index, 2, 10, QLatin1Char('0'));
}

void plant(test::TestGitHubServer &server, const Planted &planted)
{
    const std::string base = "/repos/" + repositoryName(planted.repository).toStdString();
    const std::string secrets = base + "/environments/production/secrets/";
    switch (planted.step) {
    case Step::Settings: injectFault(server, "PATCH", base, planted.fault); break;
    case Step::PagesRead: injectFault(server, "GET", base + "/pages", planted.fault); break;
    case Step::PagesBranch: injectFault(server, "GET", base + "/git/ref/heads/gh-pages", planted.fault); break;
    case Step::PagesCreate: injectFault(server, "POST", base + "/pages", planted.fault); break;
    case Step::EnvironmentRead: injectFault(server, "GET", base + "/environments/production", planted.fault); break;
    case Step::EnvironmentCreate: injectFault(server, "PUT", base + "/environments/production", planted.fault); break;
    case Step::Key: injectFault(server, "GET", secrets + "public-key", planted.fault); break;
    case Step::SecretA: injectFault(server, "PUT", secrets + "A", planted.fault); break;
    case Step::SecretB: injectFault(server, "PUT", secrets + "B", planted.fault); break;
    case Step::SecretC: injectFault(server, "PUT", secrets + "C", planted.fault); break;
    }
}

// The lines of one repository as the plan says they end: settings, Pages, A, B, C.
QList<Status> expectedLines(int repository)
{
    QList<Status> lines{Status::updated(), Status::updated(), Status::created(), Status::created(), Status::created()};
    for (const Planted &planted : plan) {
        if (planted.repository != repository)
            continue;
        switch (planted.step) {
        case Step::Settings: lines[0] = Status::failed(faultText(planted.fault)); break;
        case Step::PagesRead:
        case Step::PagesBranch:
        case Step::PagesCreate: lines[1] = Status::failed(faultText(planted.fault)); break;
        case Step::EnvironmentRead:
        case Step::EnvironmentCreate:
        case Step::Key:
            // The secrets fail together; the settings and Pages lines keep their own results.
            for (int line = 2; line < 5; ++line)
                lines[line] = Status::failed(faultText(planted.fault, QStringLiteral("falta «key_id»")));
            break;
        case Step::SecretA:
        case Step::SecretB:
        case Step::SecretC: {
            lines[2 + int(planted.step) - int(Step::SecretA)] = Status::failed(faultText(planted.fault));
            break;
        }
        }
    }
    return lines;
}

// Successful PUTs per secret path, among the requests recorded from `from` on.
std::map<std::string, int> storedPuts(const test::TestGitHubServer &server, std::size_t from = 0)
{
    std::map<std::string, int> puts;
    const std::vector<test::RecordedRequest> requests = server.requests();
    for (std::size_t i = from; i < requests.size(); ++i) {
        const test::RecordedRequest &request = requests[i];
        if (request.method == "PUT" && test::TestGitHubServer::globMatch("/repos/*/secrets/*", request.rawPath)
            && (request.status == 201 || request.status == 204))
            ++puts[request.rawPath];
    }
    return puts;
}

// Lines as readable text, so a difference shows which line and why.
QStringList lineTexts(const QList<Status> &lines)
{
    static const char *const kinds[] = {"failed",  "pending", "running",   "created",  "updated",
                                        "removed", "absent",  "unchanged", "alwaysOn", "unavailable"};
    QStringList texts;
    for (const Status &line : lines)
        texts << QString::fromLatin1(kinds[int(line.kind)]) + u' ' + line.message;
    return texts;
}

QList<Status> statuses(const RepositoryUpload &upload)
{
    QList<Status> lines;
    for (const UploadResult &line : upload.results)
        lines << line.status;
    return lines;
}

// ---- Storage ------------------------------------------------------------

SecretSet storedPreset(const QString &name)
{
    SecretSet set;
    set.name = name;
    set.secrets = {SecretItem{QUuid::createUuid(), QStringLiteral("API_KEY"), QStringLiteral("valor «ñ» ✓")}};
    set.repositories = {QStringLiteral("acme/app")};
    return set;
}

const QList<SecretSet> savedPresets = {storedPreset(QStringLiteral("Producción")),
                                       storedPreset(QStringLiteral("Pruebas"))};

QByteArray latin1Presets()
{
    // What a store that re-encoded the item would hand back: "ó" as one byte.
    QByteArray bytes = encodePresets(savedPresets);
    bytes.replace("Producci\xc3\xb3n", "Producci\xf3n");
    return bytes;
}

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void applyRunSurvivesEveryFault();
    void successfulRunWhoseSaveFails();
    void catalogueKeepsWhatItShowed_data();
    void catalogueKeepsWhatItShowed();
    void storageFaults_data();
    void storageFaults();
};

void TestFaults::applyRunSurvivesEveryFault()
{
    AppFixture f;
    QStringList repositories;
    for (int i = 0; i < 20; ++i) {
        repositories << repositoryName(i);
        f.server.addRepository(repositories.last().toStdString());
    }
    for (const Planted &planted : plan)
        plant(f.server, planted);

    auto state = f.connectedState();
    state->setTransferTimeout(faultTimeout);
    SecretSet set;
    set.name = QStringLiteral("Producción");
    set.target = SecretTarget::environment;
    set.environment = environment;
    set.secrets = {SecretItem{QUuid::createUuid(), QStringLiteral("A"), QStringLiteral("s3cr3t-ñandú")},
                   SecretItem{QUuid::createUuid(), QStringLiteral("b"), QStringLiteral("línea 1\nlínea 2")},
                   SecretItem{QUuid::createUuid(), QStringLiteral(" C "), QStringLiteral(R"({"json": true})")}};
    set.repositories = repositories;
    RepositorySettings settings = RepositorySettings::presetDefault();
    settings.allowRebaseMerge = false;
    settings.deleteBranchOnMerge = true;
    set.repositorySettings = settings;
    set.pages =
            PagesSettings{PagesBuildType::legacy, QStringLiteral("gh-pages"), QStringLiteral("/docs"), std::nullopt};
    state->setSecretSets({set});

    QCOMPARE(runToEnd(state->uploadEngine().start(set.id), std::chrono::minutes(2)).failure(), QString());

    // Every line ended, with the text of its own fault; each secret that
    // reached GitHub was sent once.
    QVERIFY(!state->uploadEngine().isUploading());
    QCOMPARE(state->uploadEngine().uploads().size(), 20);
    QStringList failed;
    const auto firstPuts = storedPuts(f.server);
    const auto secretPath = [](const QString &repository, const char *name) {
        return "/repos/" + repository.toStdString() + "/environments/production/secrets/" + name;
    };
    const char *const names[] = {"A", "B", "C"};
    for (int i = 0; i < 20; ++i) {
        const RepositoryUpload &upload = state->uploadEngine().uploads().at(i);
        QCOMPARE(upload.repository, repositories[i]);
        const QList<Status> expected = expectedLines(i);
        QCOMPARE(lineTexts(statuses(upload)), lineTexts(expected));
        QVERIFY(!upload.error); // with settings and Pages lines the repository never fails as a whole
        for (int s = 0; s < 3; ++s) {
            const std::string path = secretPath(repositories[i], names[s]);
            QCOMPARE(firstPuts.count(path) ? firstPuts.at(path) : 0, expected[2 + s].isFailed() ? 0 : 1);
        }
        if (std::any_of(expected.cbegin(), expected.cend(), [](const Status &s) { return s.isFailed(); }))
            failed << repositories[i];
    }
    QCOMPARE(state->uploadEngine().failedRepositories(), failed);
    QVERIFY(!state->secretSets().first().lastSentAt);

    // The faults are gone: the retry reaches only the failed repositories,
    // sends each of their secrets once and ends clean.
    f.server.clearInjections();
    const std::size_t before = f.server.requestCount();
    QCOMPARE(runToEnd(state->uploadEngine().retryFailed(), std::chrono::minutes(2)).failure(), QString());
    QVERIFY(!state->uploadEngine().isUploading());
    QCOMPARE(state->uploadEngine().uploads().size(), failed.size());
    for (const RepositoryUpload &upload : state->uploadEngine().uploads()) {
        QVERIFY(!upload.error);
        for (const Status &line : statuses(upload))
            // Settings the first run wrote are read back equal: nothing to write.
            QVERIFY2(line.kind == Kind::created || line.kind == Kind::updated || line.kind == Kind::unchanged,
                     qPrintable(upload.repository + u' ' + lineTexts({line}).first()));
    }
    QVERIFY(state->uploadEngine().failedRepositories().isEmpty());
    const auto retried = f.server.requests();
    for (std::size_t i = before; i < retried.size(); ++i) {
        const QString repository = QString::fromStdString(retried[i].segments.at(1) + '/' + retried[i].segments.at(2));
        QVERIFY2(failed.contains(repository), retried[i].rawPath.c_str());
    }
    const auto retryPuts = storedPuts(f.server, before);
    for (const QString &repository : failed) {
        for (const char *name : names)
            QCOMPARE(retryPuts.count(secretPath(repository, name)) ? retryPuts.at(secretPath(repository, name)) : 0, 1);
    }

    // Every repository holds every value as typed, and nothing else, with its
    // settings and Pages.
    const std::map<std::string, std::string> values{
            {"A", "s3cr3t-ñandú"}, {"B", "línea 1\nlínea 2"}, {"C", R"({"json": true})"}};
    for (const QString &repository : repositories) {
        const std::string name = repository.toStdString();
        QCOMPARE(f.server.secrets(name, SecretDestination::Environment, "production"), values);
        QCOMPARE(f.server.environments(name), std::vector<std::string>{"production"});
        QCOMPARE(f.server.settings(name).allowRebaseMerge, std::optional<bool>(false));
        QCOMPARE(f.server.settings(name).deleteBranchOnMerge, std::optional<bool>(true));
        const auto pages = f.server.pages(name);
        QVERIFY(pages);
        QCOMPARE(pages->sourceBranch, std::optional<std::string>("gh-pages"));
        QCOMPARE(pages->sourcePath, std::string("/docs"));
    }
}

void TestFaults::successfulRunWhoseSaveFails()
{
    // A run that succeeds records when it was sent and saves at once; a store
    // that refuses the save must not cost that record or any preset.
    AppFixture f;
    f.server.addRepository("acme/app");
    auto state = f.connectedState();
    SecretSet set = storedPreset(QStringLiteral("Producción"));
    state->setSecretSets({set});
    state->saveNow();
    const QByteArray stored = f.store.items.value(SecretSetsAccount);
    f.store.saveFailures.insert(SecretSetsAccount, KeychainStatus::interactionNotAllowed);

    QCOMPARE(runToEnd(state->uploadEngine().start(set.id), std::chrono::minutes(2)).failure(), QString());

    QVERIFY(state->uploadEngine().failedRepositories().isEmpty());
    QVERIFY(state->secretSets().first().lastSentAt);
    QCOMPARE(state->storageError(), QStringLiteral("Error del Llavero: código -25308"));
    QCOMPARE(f.store.items.value(SecretSetsAccount), stored);

    f.store.saveFailures.clear();
    state->saveNow();
    QVERIFY(!state->storageError());
    QCOMPARE(decodePresets(f.store.items.value(SecretSetsAccount)), state->secretSets());
}

void TestFaults::catalogueKeepsWhatItShowed_data()
{
    QTest::addColumn<Fault>("fault");
    for (const Fault fault : allFaults)
        QTest::newRow(faultName(fault)) << fault;
}

void TestFaults::catalogueKeepsWhatItShowed()
{
    QFETCH(Fault, fault);
    AppFixture f;
    f.server.addRepository("acme/api");
    f.server.addRepository("acme/web");
    f.server.addRepository("mona-dev/dotfiles");
    auto state = f.connectedState();
    state->setTransferTimeout(faultTimeout);
    QCOMPARE(runToEnd(state->loadRepositories(), std::chrono::minutes(2)).failure(), QString());
    QVERIFY(!state->repositoriesError());
    const QList<Repository> shown = state->repositories();
    QCOMPARE(shown.size(), 3);

    injectFault(f.server, "GET", "/user/repos", fault);
    QCOMPARE(runToEnd(state->loadRepositories(), std::chrono::minutes(2)).failure(), QString());

    QCOMPARE(state->repositoriesError().value_or(QString()),
             faultText(fault, QStringLiteral("«documento» debe ser una lista")));
    QVERIFY(!state->isLoadingRepositories());
    QCOMPARE(state->repositories(), shown);

    // Once GitHub answers again the error goes.
    f.server.clearInjections();
    QCOMPARE(runToEnd(state->loadRepositories(), std::chrono::minutes(2)).failure(), QString());
    QVERIFY(!state->repositoriesError());
    QCOMPARE(state->repositories(), shown);
}

void TestFaults::storageFaults_data()
{
    QTest::addColumn<QByteArray>("stored"); // the "secret-sets" item as the store holds it
    QTest::addColumn<qint32>("tokenReadFailure"); // 0: none
    QTest::addColumn<qint32>("presetsReadFailure");
    QTest::addColumn<qint32>("saveFailure");
    QTest::addColumn<QString>("startError"); // null: none, and the presets load

    const QByteArray good = encodePresets(savedPresets);
    QTest::newRow("store unavailable at start-up")
            << good << KeychainStatus::notAvailable << KeychainStatus::notAvailable << 0
            << QStringLiteral("Error del Llavero: código -25291");
    QTest::newRow("presets item locked") << good << 0 << KeychainStatus::interactionNotAllowed << 0
                                         << QStringLiteral("Error del Llavero: código -25308");
    QTest::newRow("presets truncated") << good.left(good.size() / 2) << 0 << 0 << 0
                                       << QStringLiteral("Los datos no tienen el formato esperado: JSON no válido "
                                                         "en la posición %1.")
                                                  .arg(good.size() / 2 + 1);
    QTest::newRow("presets not UTF-8")
            << latin1Presets() << 0 << 0 << 0
            << QStringLiteral("Los datos no tienen el formato esperado: JSON no válido en la posición %1.")
                       .arg(latin1Presets().indexOf('\xf3') + 2); // where the sequence breaks
    QTest::newRow("presets not JSON") << QByteArray("[{\"id\": }]") << 0 << 0 << 0
                                      << QStringLiteral("Los datos no tienen el formato esperado: JSON no válido en "
                                                        "la posición 9.");
    QTest::newRow("save refused: locked") << good << 0 << 0 << KeychainStatus::interactionNotAllowed << QString();
    QTest::newRow("save refused: unavailable") << good << 0 << 0 << KeychainStatus::notAvailable << QString();
}

void TestFaults::storageFaults()
{
    QFETCH(QByteArray, stored);
    QFETCH(qint32, tokenReadFailure);
    QFETCH(qint32, presetsReadFailure);
    QFETCH(qint32, saveFailure);
    QFETCH(QString, startError);

    MemoryCredentialStore store;
    MemoryPreferences preferences;
    store.items.insert(TokenAccount, QByteArray(test::kDefaultTestToken));
    store.items.insert(SecretSetsAccount, stored);
    if (tokenReadFailure)
        store.readFailures.insert(TokenAccount, tokenReadFailure);
    if (presetsReadFailure)
        store.readFailures.insert(SecretSetsAccount, presetsReadFailure);
    if (saveFailure)
        store.saveFailures.insert(SecretSetsAccount, saveFailure);
    auto state = std::make_unique<AppState>(store, preferences);
    const bool loaded = startError.isNull();

    QCOMPARE(state->storageError().value_or(QString()), startError);
    QCOMPARE(state->storageError().has_value(), !loaded);
    QCOMPARE(state->loadFailed(), !loaded);
    QCOMPARE(state->secretSets(), loaded ? savedPresets : QList<SecretSet>());

    // The user edits on: a new preset and a renamed one, saved after the
    // pause and again as the scene leaves the active phase.
    state->setStorageError(std::nullopt);
    state->addSet();
    if (loaded) {
        SecretSet renamed = state->secretSets().first();
        renamed.name = QStringLiteral("Producción (nueva)");
        state->setPreset(renamed.id, renamed);
    }
    const QList<SecretSet> edited = state->secretSets();
    state->scheduleSave();
    QTRY_VERIFY_WITH_TIMEOUT(state->storageError(), 3000);
    state->saveNow();

    const QString refused = loaded ? KeychainError(saveFailure).errorDescription() : AppState::lockedMessage;
    QCOMPARE(state->storageError(), refused);
    QCOMPARE(state->secretSets(), edited);
    QCOMPARE(store.items.value(SecretSetsAccount), stored);
    QVERIFY(store.writes.isEmpty());

    // The store works again. A save that failed only for the write now goes
    // through; unreadable stored presets stay locked for the whole process.
    store.readFailures.clear();
    store.saveFailures.clear();
    state->scheduleSave();
    QTest::qWait(int(AppState::saveDelay.count()) + 300);
    state->saveNow();
    if (loaded) {
        QVERIFY(!state->storageError());
        QCOMPARE(decodePresets(store.items.value(SecretSetsAccount)), edited);
    } else {
        QCOMPARE(state->storageError(), AppState::lockedMessage);
        QCOMPARE(store.items.value(SecretSetsAccount), stored);
        QVERIFY(store.writes.isEmpty());
    }
    QCOMPARE(state->secretSets(), edited);

    // Quitting writes nothing over them either, and the next start, with the
    // store readable, finds what was last saved.
    state.reset();
    if (!loaded)
        QCOMPARE(store.items.value(SecretSetsAccount), stored);
    AppState restarted(store, preferences);
    if (loaded || tokenReadFailure || presetsReadFailure) {
        QVERIFY(!restarted.loadFailed());
        QCOMPARE(restarted.secretSets(), loaded ? edited : savedPresets);
    } else {
        QVERIFY(restarted.loadFailed()); // the bytes themselves are unreadable: still locked
    }
}

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
