// Removing secrets from the repositories of a preset: present and absent
// secrets on every destination, a failing repository and the retry that
// completes the removal, the item leaving the preset (and the store) only
// then, and the lanes, pause and stop shared with apply runs.

#include "app/appstate.h"
#include "app/ratelimitpause.h"
#include "model/secretnames.h"
#include "support/appfixture.h"
#include "support/taskrun.h"

#include <QDeadlineTimer>
#include <QtTest>

using namespace talvora;
using namespace talvora::testing;
using namespace Qt::StringLiterals;
using test::runToEnd;
using test::SecretDestination;
using Status = UploadResult::Status;
Q_DECLARE_METATYPE(SecretTarget)
Q_DECLARE_METATYPE(SecretDestination)

namespace {

SecretSet presetWith(const QStringList &repositories, const QStringList &names)
{
    SecretSet set;
    set.name = u"Producción"_s;
    set.repositories = repositories;
    for (const QString &name : names)
        set.secrets.append(SecretItem{QUuid::createUuid(), name, u"valor"_s});
    return set;
}

QList<Status> statuses(const AppState &state)
{
    QList<Status> out;
    for (const RepositoryUpload &upload : state.uploadEngine().uploads())
        for (const UploadResult &line : upload.results)
            out << line.status;
    return out;
}

// The presets as last written to the store.
QList<SecretSet> stored(const MemoryCredentialStore &store)
{
    return decodePresets(store.items.value(SecretSetsAccount));
}

RemovalItem itemOf(const SecretItem &secret)
{
    return RemovalItem{secret.id, RemovalItem::Kind::secret, normalizedName(secret), true};
}

RemovalItem itemOf(const VariableItem &variable)
{
    return RemovalItem{variable.id, RemovalItem::Kind::variable, normalizedName(variable), true};
}

} // namespace

class TestRemoval : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void presentAndAbsentOnEveryDestination_data();
    void presentAndAbsentOnEveryDestination();
    void failingRepositoryKeepsTheItemUntilItsRetry();
    void fourAtATimeAndStop();
    void applyAfterRemovalIsAnApplyRun();
    void variablesOnActionsAndEnvironments_data();
    void variablesOnActionsAndEnvironments();
};

void TestRemoval::presentAndAbsentOnEveryDestination_data()
{
    QTest::addColumn<SecretTarget>("target");
    QTest::addColumn<SecretDestination>("destination");
    QTest::addColumn<QString>("path");
    QTest::newRow("actions") << SecretTarget::actions << SecretDestination::Actions
                             << u"/repos/acme/api/actions/secrets/OLD_KEY"_s;
    QTest::newRow("dependabot") << SecretTarget::dependabot << SecretDestination::Dependabot
                                << u"/repos/acme/api/dependabot/secrets/OLD_KEY"_s;
    QTest::newRow("codespaces") << SecretTarget::codespaces << SecretDestination::Codespaces
                                << u"/repos/acme/api/codespaces/secrets/OLD_KEY"_s;
    QTest::newRow("environment") << SecretTarget::environment << SecretDestination::Environment
                                 << u"/repos/acme/api/environments/pre%20prod/secrets/OLD_KEY"_s;
}

void TestRemoval::presentAndAbsentOnEveryDestination()
{
    QFETCH(SecretTarget, target);
    QFETCH(SecretDestination, destination);
    QFETCH(QString, path);
    AppFixture f;
    f.server.addRepository("acme/api");
    f.server.addRepository("acme/web");
    f.server.addEnvironment("acme/api", "pre prod");
    f.server.setSecret("acme/api", destination, "OLD_KEY", "x", "pre prod");
    f.server.setSecret("acme/api", destination, "KEEP", "y", "pre prod");
    auto state = f.connectedState();
    SecretSet set = presetWith({u"acme/api"_s, u"acme/web"_s}, {u"keep"_s, u" old_key "_s});
    set.target = target;
    set.environment = u" pre prod "_s;
    state->setSecretSets({set});

    QCOMPARE(runToEnd(state->uploadEngine().startRemoval(set.id,
                                                         UploadEngine::removalFromAll(set, itemOf(set.secrets[1]))))
                     .failure(),
             QString());

    QVERIFY(state->uploadEngine().isRemoval());
    QVERIFY(!state->uploadEngine().isUploading());
    QCOMPARE(state->uploadEngine().uploads().size(), 2);
    QCOMPARE(state->uploadEngine().uploads()[0].results.constFirst().name, u"OLD_KEY"_s);
    // acme/web has no such secret (for the environment target, not even the environment).
    QCOMPARE(statuses(*state), (QList<Status>{Status::removed(), Status::absent()}));
    QCOMPARE(f.server.requests("DELETE", path.toStdString()).size(), 1u);
    QVERIFY(!f.server.secretValue("acme/api", destination, "OLD_KEY", "pre prod"));
    QCOMPARE(f.server.secretValue("acme/api", destination, "KEEP", "pre prod"), std::optional<std::string>("y"));
    QVERIFY(state->uploadEngine().failedRepositories().isEmpty());

    // Gone from every repository: it leaves the preset, which is saved at once.
    QCOMPARE(state->secretSets()[0].secrets.size(), 1);
    QCOMPARE(state->secretSets()[0].secrets[0].name, u"keep"_s);
    QCOMPARE(stored(f.store), state->secretSets());
    QVERIFY(!state->secretSets()[0].lastSentAt);
}

void TestRemoval::failingRepositoryKeepsTheItemUntilItsRetry()
{
    AppFixture f;
    for (const char *name : {"acme/a", "acme/b", "acme/c"}) {
        f.server.addRepository(name);
        f.server.setSecret(name, SecretDestination::Actions, "OLD", "x");
    }
    f.server.setAdmin("acme/b", false); // 403 on its secrets
    auto state = f.connectedState();
    const SecretSet set = presetWith({u"acme/a"_s, u"acme/b"_s, u"acme/c"_s}, {u"OLD"_s, u"NEW"_s});
    state->setSecretSets({set});

    QCOMPARE(runToEnd(state->uploadEngine().startRemoval(set.id,
                                                         UploadEngine::removalFromAll(set, itemOf(set.secrets[0]))))
                     .failure(),
             QString());
    QCOMPARE(state->uploadEngine().failedRepositories(), QStringList{u"acme/b"_s});
    const Status failed = state->uploadEngine().uploads()[1].results[0].status;
    QVERIFY(failed.isFailed());
    QVERIFY(failed.message.contains(u"403"_s));
    QCOMPARE(state->uploadEngine().uploads()[0].results[0].status, Status::removed());
    QCOMPARE(state->uploadEngine().uploads()[2].results[0].status, Status::removed());
    // Still on acme/b: the secret stays in the preset, and nothing was saved for it.
    QCOMPARE(state->secretSets()[0], set);
    QVERIFY(!f.store.items.contains(SecretSetsAccount));

    // A retry that fails again changes nothing.
    QCOMPARE(runToEnd(state->uploadEngine().retryFailed()).failure(), QString());
    QCOMPARE(state->uploadEngine().uploads().size(), 1);
    QCOMPARE(state->secretSets()[0], set);

    f.server.setAdmin("acme/b", true);
    f.server.clearRequests();
    QCOMPARE(runToEnd(state->uploadEngine().retryFailed()).failure(), QString());
    QCOMPARE(state->uploadEngine().uploads().size(), 1);
    QCOMPARE(state->uploadEngine().uploads()[0].repository, u"acme/b"_s);
    QCOMPARE(statuses(*state), QList<Status>{Status::removed()});
    QCOMPARE(f.server.requests("DELETE", "*").size(), 1u); // the others are not asked again
    QVERIFY(!f.server.secretValue("acme/b", SecretDestination::Actions, "OLD"));
    QCOMPARE(state->secretSets()[0].secrets.size(), 1);
    QCOMPARE(state->secretSets()[0].secrets[0].name, u"NEW"_s);
    QCOMPARE(stored(f.store), state->secretSets());
}

void TestRemoval::fourAtATimeAndStop()
{
    AppFixture f;
    QStringList repositories;
    for (int i = 0; i < 9; ++i) {
        const std::string name = "acme/app-" + std::to_string(i);
        f.server.addRepository(name);
        f.server.setSecret(name, SecretDestination::Actions, "OLD", "x");
        repositories << QString::fromStdString(name);
    }
    f.server.setLatency(std::chrono::milliseconds(400));
    auto state = f.connectedState();
    const SecretSet set = presetWith(repositories, {u"OLD"_s});
    state->setSecretSets({set});

    QSignalSpy started(&state->uploadEngine(), &UploadEngine::runStarted);
    bool done = false;
    [](QCoro::Task<> t, bool &flag) -> QCoro::Task<> {
        co_await t;
        flag = true;
    }(state->uploadEngine().startRemoval(set.id, UploadEngine::removalFromAll(set, itemOf(set.secrets[0]))), done);
    QVERIFY(state->uploadEngine().isUploading());
    QCOMPARE(started.size(), 1);
    QTRY_VERIFY(statuses(*state).count(Status::removed()) >= 4);
    state->uploadEngine().stop();
    QTRY_VERIFY(done);

    QCOMPARE(f.server.maxInFlight(), 4);
    const QList<Status> lines = statuses(*state);
    const qsizetype removed = lines.count(Status::removed());
    const qsizetype stopped = lines.count(Status::failed(RateLimitPause::stoppedText));
    QCOMPARE(removed + stopped, 9);
    QVERIFY(stopped > 0);
    QCOMPARE(qsizetype(f.server.requests("DELETE", "*").size()), removed);
    QCOMPARE(state->secretSets()[0], set); // not removed everywhere

    f.server.setLatency(std::chrono::milliseconds(0));
    QCOMPARE(runToEnd(state->uploadEngine().retryFailed()).failure(), QString());
    QCOMPARE(state->uploadEngine().uploads().size(), stopped);
    QVERIFY(state->uploadEngine().failedRepositories().isEmpty());
    QVERIFY(state->secretSets()[0].secrets.isEmpty());
}

void TestRemoval::applyAfterRemovalIsAnApplyRun()
{
    AppFixture f;
    f.server.addRepository("acme/api");
    f.server.setAdmin("acme/api", false);
    auto state = f.connectedState();
    const SecretSet set = presetWith({u"acme/api"_s}, {u"OLD"_s});
    state->setSecretSets({set});
    QSignalSpy kind(&state->uploadEngine(), &UploadEngine::runKindChanged);

    QCOMPARE(runToEnd(state->uploadEngine().startRemoval(set.id,
                                                         UploadEngine::removalFromAll(set, itemOf(set.secrets[0]))))
                     .failure(),
             QString());
    QVERIFY(state->uploadEngine().isRemoval());
    QCOMPARE(runToEnd(state->uploadEngine().start(set.id)).failure(), QString());
    QVERIFY(!state->uploadEngine().isRemoval());
    QCOMPARE(kind.size(), 2);
    // Its retry applies again: the key is asked for, nothing is deleted.
    f.server.setAdmin("acme/api", true);
    f.server.clearRequests();
    QCOMPARE(runToEnd(state->uploadEngine().retryFailed()).failure(), QString());
    QCOMPARE(f.server.requests("DELETE", "*").size(), 0u);
    QCOMPARE(f.server.secretValue("acme/api", SecretDestination::Actions, "OLD"), std::optional<std::string>("valor"));
}

void TestRemoval::variablesOnActionsAndEnvironments_data()
{
    QTest::addColumn<SecretTarget>("target");
    QTest::addColumn<QString>("environment");
    QTest::newRow("actions") << SecretTarget::actions << QString();
    QTest::newRow("environment") << SecretTarget::environment << u"pre prod"_s;
}

// A variable goes through the same run: deleted where it is, "No existía"
// elsewhere, and out of the preset once gone everywhere; its secret namesake stays.
void TestRemoval::variablesOnActionsAndEnvironments()
{
    QFETCH(SecretTarget, target);
    QFETCH(QString, environment);
    const std::string env = environment.toStdString();
    const SecretDestination destination =
            target == SecretTarget::actions ? SecretDestination::Actions : SecretDestination::Environment;
    AppFixture f;
    f.server.addRepository("acme/api");
    f.server.addRepository("acme/web");
    f.server.addEnvironment("acme/api", "pre prod");
    f.server.addEnvironment("acme/web", "pre prod");
    f.server.setVariable("acme/api", "REGION", "eu", env);
    f.server.setVariable("acme/api", "KEEP", "1", env);
    f.server.setSecret("acme/api", destination, "REGION", "s", env);
    auto state = f.connectedState();
    SecretSet set = presetWith({u"acme/api"_s, u"acme/web"_s}, {u"REGION"_s});
    set.target = target;
    set.environment = environment;
    set.variables = {VariableItem{QUuid::createUuid(), u"region"_s, u"eu"_s},
                     VariableItem{QUuid::createUuid(), u"KEEP"_s, u"1"_s}};
    state->setSecretSets({set});

    QCOMPARE(runToEnd(state->uploadEngine().startRemoval(set.id,
                                                         UploadEngine::removalFromAll(set, itemOf(set.variables[0]))))
                     .failure(),
             QString());

    QCOMPARE(statuses(*state), (QList<Status>{Status::removed(), Status::absent()}));
    QCOMPARE(f.server.variables("acme/api", env), (std::map<std::string, std::string>{{"KEEP", "1"}}));
    QCOMPARE(state->secretSets()[0].variables.size(), 1);
    QCOMPARE(state->secretSets()[0].variables[0].name, u"KEEP"_s);
    QCOMPARE(state->secretSets()[0].secrets.size(), 1);
    QVERIFY(f.server.secretValue("acme/api", destination, "REGION", env));
    QCOMPARE(stored(f.store), state->secretSets());
}

QTEST_GUILESS_MAIN(TestRemoval)
#include "tst_removal.moc"
