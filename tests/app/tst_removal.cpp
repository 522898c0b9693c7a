// Removing secrets from the repositories of a preset: present and absent
// secrets on every destination, a failing repository and the retry that
// completes the removal, the item leaving the preset (and the store) only
// then, and the lanes, pause and stop shared with apply runs. On an
// organization preset: taking the preset's repositories out of an item's
// selection, deleting the item from the organization, and the refusals.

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
using test::OrganizationSecretState;
using test::runToEnd;
using test::SecretDestination;
using Status = UploadResult::Status;
using Names = std::vector<std::string>;
// The _data functions below use these four enum types as table columns, and QTest::addColumn and
// QFETCH carry a value only when its type is known to the meta-type system.
Q_DECLARE_METATYPE(SecretTarget)
Q_DECLARE_METATYPE(SecretDestination)
Q_DECLARE_METATYPE(OrganizationSecretKind)
Q_DECLARE_METATYPE(RemovalItem::Kind)

namespace {

// Each secret gets a fresh id and the same value "valor", in the order of the names given, so a
// test can pick one by index. Names are stored as passed, without trimming or upper-casing. The
// target and the environment keep their defaults until the caller sets them.
SecretSet presetWith(const QStringList &repositories, const QStringList &names)
{
    SecretSet set;
    set.name = u"Producción"_s;
    set.repositories = repositories;
    for (const QString &name : names)
        set.secrets.append(SecretItem{QUuid::createUuid(), name, u"valor"_s});
    return set;
}

// Flattens the run into one list, repository by repository. With a single item to remove, each
// repository has one line, so lines[2] is the outcome of the third repository of the preset.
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

// The id ties the removal to its entry in the preset, while the name is the normalized one used
// for the request: " old_key " in the preset becomes OLD_KEY here.
RemovalItem itemOf(const SecretItem &secret)
{
    return RemovalItem{secret.id, RemovalItem::Kind::secret, normalizedName(secret), true};
}

RemovalItem itemOf(const VariableItem &variable)
{
    return RemovalItem{variable.id, RemovalItem::Kind::variable, normalizedName(variable), true};
}

// An organization "acme" with four repositories, the catalogue knowing all
// but acme/c, and a preset of acme/b and acme/c holding DEPLOY_KEY as a
// secret of `kind`, or as a variable.
struct OrganizationFixture : AppFixture
{
    // The server has to hold the repositories before their JSON can be read back. Decoding the
    // catalogue from that JSON makes its entries agree with what the server answers later.
    OrganizationFixture()
    {
        server.addOrganization("acme");
        test::RepositoryOptions options;
        options.organization = true;
        for (const char *name : {"acme/a", "acme/b", "acme/c", "acme/d"})
            server.addRepository(name, options);
        state = connectedState();
        QList<Repository> catalogue;
        for (const char *name : {"acme/a", "acme/b", "acme/d"})
            catalogue.append(decodeRepository(QByteArray::fromStdString(server.repositoryJSON(name).dump())));
        state->setRepositories(catalogue);
    }

    // The organization and item names carry stray spaces, and the item is in lower case, so a run
    // finds acme and DEPLOY_KEY only if both are normalized on the way. OTHER and KEEP are
    // bystanders that must survive a removal. The call replaces the whole list of presets in the
    // state.
    SecretSet preset(RemovalItem::Kind item, OrganizationSecretKind kind = OrganizationSecretKind::actions)
    {
        SecretSet set;
        set.name = u"Org"_s;
        set.repositories = {u"acme/b"_s, u"acme/c"_s};
        set.target = SecretTarget::organization;
        set.organization = OrganizationDestination{u" acme "_s, kind, false};
        set.secrets = {SecretItem{QUuid::createUuid(), u"OTHER"_s, u"v"_s}};
        set.variables = {VariableItem{QUuid::createUuid(), u"KEEP"_s, u"1"_s}};
        // The item goes after the bystander of its list, because itemOf() below takes the last
        // entry.
        if (item == RemovalItem::Kind::variable)
            set.variables.append(VariableItem{QUuid::createUuid(), u" deploy_key "_s, u"nuevo"_s});
        else
            set.secrets.append(SecretItem{QUuid::createUuid(), u" deploy_key "_s, u"nuevo"_s});
        state->setSecretSets({set});
        return set;
    }

    // The preset's DEPLOY_KEY as a removal names it.
    static RemovalItem itemOf(const SecretSet &set, RemovalItem::Kind kind)
    {
        // Works only on a set built by preset() for the same kind of item. With another kind,
        // last() would give the id of OTHER or KEEP under the name DEPLOY_KEY.
        const QUuid id = kind == RemovalItem::Kind::variable ? set.variables.last().id : set.secrets.last().id;
        return RemovalItem{id, kind, u"DEPLOY_KEY"_s, true};
    }

    // For a variable the destination is ignored, since organization variables are not split by
    // kind. Planting again under the same name is how a test changes the visibility between two
    // runs.
    void plant(RemovalItem::Kind item, SecretDestination kind, const OrganizationSecretState &held)
    {
        if (item == RemovalItem::Kind::variable)
            server.setOrganizationVariable("acme", "DEPLOY_KEY", held);
        else
            server.setOrganizationSecret("acme", kind, "DEPLOY_KEY", held);
    }

    // Reads the server's side of the item, so a test can compare value, visibility and selection
    // in one go. An empty optional means the organization no longer has it.
    std::optional<OrganizationSecretState> held(RemovalItem::Kind item, SecretDestination kind) const
    {
        return item == RemovalItem::Kind::variable ? server.organizationVariable("acme", "DEPLOY_KEY")
                                                   : server.organizationSecret("acme", kind, "DEPLOY_KEY");
    }

    bool presetHolds(const RemovalItem &item) const
    {
        // value(0) gives an empty set when there are no presets, so the answer is then false
        // instead of an out-of-range access. The search goes by id over both lists, which keeps
        // the padded spelling of the name out of it.
        const SecretSet set = state->secretSets().value(0);
        return std::any_of(set.secrets.cbegin(), set.secrets.cend(), [&](const auto &s) { return s.id == item.id; })
                || std::any_of(set.variables.cbegin(), set.variables.cend(),
                               [&](const auto &v) { return v.id == item.id; });
    }

    // As a member of the derived struct it is destroyed before the AppFixture base, so the server
    // and the store outlive the state that uses them.
    std::unique_ptr<AppState> state;
};

SecretDestination destinationOf(OrganizationSecretKind kind)
{
    // There is no default case, so a compiler can warn when an enumerator is added without a
    // destination.
    switch (kind) {
    case OrganizationSecretKind::actions: return SecretDestination::Actions;
    case OrganizationSecretKind::dependabot: return SecretDestination::Dependabot;
    case OrganizationSecretKind::codespaces: return SecretDestination::Codespaces;
    }
    // Reached only with a value outside the enumerators; it also gives each path through the
    // function a return value.
    return SecretDestination::Actions;
}

} // namespace

// Each slot builds its own fixture, so no server, store or state is carried from one test or data
// row to the next.
class TestRemoval : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test does not run a slot ending in _data as a test. It calls it to fill the table for the
    // slot of the same name without the suffix, which then runs once per row.
    void presentAndAbsentOnEveryDestination_data();
    void presentAndAbsentOnEveryDestination();
    void failingRepositoryKeepsTheItemUntilItsRetry();
    void fourAtATimeAndStop();
    void applyAfterRemovalIsAnApplyRun();
    void variablesOnActionsAndEnvironments_data();
    void variablesOnActionsAndEnvironments();
    void missingRepositoryIsNotAbsent();
    void impossiblePathsSendNothing();
    // Has no test of its own name: the _data slots of the access and deletion tests call it to
    // share one table.
    void organizationKinds_data();
    void organizationAccessLeavesOtherRepositories_data();
    void organizationAccessLeavesOtherRepositories();
    void organizationAccessRefusedForAllAndPrivate_data();
    void organizationAccessRefusedForAllAndPrivate();
    void organizationDeletion_data();
    void organizationDeletion();
    void organizationItemMissingStaysInPreset();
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
    // The preset holds " pre prod ", so this path expects the outer spaces trimmed and the inner
    // one percent-encoded as %20.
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
    // A second secret in the same place shows that the removal touches nothing but the name asked
    // for.
    f.server.setSecret("acme/api", destination, "KEEP", "y", "pre prod");
    auto state = f.connectedState();
    // The item to remove is the second one and is written " old_key ". The run must still report
    // and request OLD_KEY, while the first item keeps its lower-case spelling.
    SecretSet set = presetWith({u"acme/api"_s, u"acme/web"_s}, {u"keep"_s, u" old_key "_s});
    set.target = target;
    set.environment = u" pre prod "_s;
    state->setSecretSets({set});

    // failure() tells only whether the task itself ended with an error. A repository that could
    // not be handled shows up in the statuses, so tests check both.
    QCOMPARE(runToEnd(state->uploadEngine().startRemoval(set.id,
                                                         UploadEngine::removalFromAll(set, itemOf(set.secrets[1]))))
                     .failure(),
             QString());

    QVERIFY(state->uploadEngine().isRemoval());
    // The run is over but still counts as a removal: isRemoval() describes the last run, and
    // isUploading() only one in progress.
    QVERIFY(!state->uploadEngine().isUploading());
    QCOMPARE(state->uploadEngine().uploads().size(), 2);
    QCOMPARE(state->uploadEngine().uploads()[0].results.constFirst().name, u"OLD_KEY"_s);
    // acme/web has no such secret (for the environment target, not even the environment).
    QCOMPARE(statuses(*state), (QList<Status>{Status::removed(), Status::absent()}));
    // The path names acme/api, so exactly one request must match it; whatever was sent for
    // acme/web is not counted here.
    QCOMPARE(f.server.requests("DELETE", path.toStdString()).size(), 1u);
    QVERIFY(!f.server.secretValue("acme/api", destination, "OLD_KEY", "pre prod"));
    QCOMPARE(f.server.secretValue("acme/api", destination, "KEEP", "pre prod"), std::optional<std::string>("y"));
    QVERIFY(state->uploadEngine().failedRepositories().isEmpty());

    // Gone from every repository: it leaves the preset, which is saved at once.
    QCOMPARE(state->secretSets()[0].secrets.size(), 1);
    // The remaining item keeps its name as typed: "keep", not KEEP.
    QCOMPARE(state->secretSets()[0].secrets[0].name, u"keep"_s);
    QCOMPARE(stored(f.store), state->secretSets());
    // A removal sends no values, so it must not mark the preset as sent.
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
    // NEW is never part of the removal. It has to be the one secret left once OLD is gone from the
    // three repositories.
    const SecretSet set = presetWith({u"acme/a"_s, u"acme/b"_s, u"acme/c"_s}, {u"OLD"_s, u"NEW"_s});
    state->setSecretSets({set});

    QCOMPARE(runToEnd(state->uploadEngine().startRemoval(set.id,
                                                         UploadEngine::removalFromAll(set, itemOf(set.secrets[0]))))
                     .failure(),
             QString());
    QCOMPARE(state->uploadEngine().failedRepositories(), QStringList{u"acme/b"_s});
    // The uploads follow the order of the preset's repositories, so index 1 is acme/b. Its refusal
    // does not keep acme/c, which comes after it, from being handled.
    const Status failed = state->uploadEngine().uploads()[1].results[0].status;
    QVERIFY(failed.isFailed());
    QVERIFY(failed.message.contains(u"403"_s));
    QCOMPARE(state->uploadEngine().uploads()[0].results[0].status, Status::removed());
    QCOMPARE(state->uploadEngine().uploads()[2].results[0].status, Status::removed());
    // Still on acme/b: the secret stays in the preset, and nothing was saved for it.
    QCOMPARE(state->secretSets()[0], set);
    // This can tell that nothing was saved because setSecretSets() above does not write to the
    // store by itself.
    QVERIFY(!f.store.items.contains(SecretSetsAccount));

    // A retry that fails again changes nothing.
    QCOMPARE(runToEnd(state->uploadEngine().retryFailed()).failure(), QString());
    // The retry's list replaces that of the first run: one entry instead of three.
    QCOMPARE(state->uploadEngine().uploads().size(), 1);
    QCOMPARE(state->secretSets()[0], set);

    f.server.setAdmin("acme/b", true);
    // Forgets the requests of the two earlier runs, so that the DELETE count below covers this
    // retry alone.
    f.server.clearRequests();
    QCOMPARE(runToEnd(state->uploadEngine().retryFailed()).failure(), QString());
    QCOMPARE(state->uploadEngine().uploads().size(), 1);
    QCOMPARE(state->uploadEngine().uploads()[0].repository, u"acme/b"_s);
    QCOMPARE(statuses(*state), QList<Status>{Status::removed()});
    QCOMPARE(f.server.requests("DELETE", "*").size(), 1u); // the others are not asked again
    QVERIFY(!f.server.secretValue("acme/b", SecretDestination::Actions, "OLD"));
    // This run saw only acme/b, yet the item leaves the preset. Removals from the earlier runs
    // must therefore still count when deciding that it is gone everywhere.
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
    // The delay makes requests overlap, so the limit of four can be observed, and leaves
    // repositories still waiting when stop() is called.
    f.server.setLatency(std::chrono::milliseconds(400));
    auto state = f.connectedState();
    const SecretSet set = presetWith(repositories, {u"OLD"_s});
    state->setSecretSets({set});

    // Connected before the run starts, as the signal is expected by the time startRemoval()
    // returns.
    QSignalSpy started(&state->uploadEngine(), &UploadEngine::runStarted);
    bool done = false;
    // runToEnd() would block until the end, and the test has to act in the middle of the run. This
    // coroutine captures nothing; it takes the task by value into its own frame, and sets the flag
    // when the run finishes.
    [](QCoro::Task<> t, bool &flag) -> QCoro::Task<> {
        co_await t;
        flag = true;
    }(state->uploadEngine().startRemoval(set.id, UploadEngine::removalFromAll(set, itemOf(set.secrets[0]))), done);
    // No event loop has run since the call, so the run must already be marked as in progress when
    // startRemoval() hands back its task.
    QVERIFY(state->uploadEngine().isUploading());
    QCOMPARE(started.size(), 1);
    // Waits for about one full round of lanes: at least four of the nine are done, and others have
    // yet to start.
    QTRY_VERIFY(statuses(*state).count(Status::removed()) >= 4);
    state->uploadEngine().stop();
    QTRY_VERIFY(done);

    QCOMPARE(f.server.maxInFlight(), 4);
    const QList<Status> lines = statuses(*state);
    const qsizetype removed = lines.count(Status::removed());
    const qsizetype stopped = lines.count(Status::failed(RateLimitPause::stoppedText));
    // Every line ends either as removed or as stopped, with none left pending. If five were
    // removed, the other four must carry the stop text.
    QCOMPARE(removed + stopped, 9);
    QVERIFY(stopped > 0);
    // A stopped line has sent no DELETE: a request already on its way when stop() came must be
    // counted as removed, not as stopped.
    QCOMPARE(qsizetype(f.server.requests("DELETE", "*").size()), removed);
    QCOMPARE(state->secretSets()[0], set); // not removed everywhere

    f.server.setLatency(std::chrono::milliseconds(0));
    QCOMPARE(runToEnd(state->uploadEngine().retryFailed()).failure(), QString());
    // Stopped lines count as failed, so the retry takes up exactly those and leaves the removed
    // ones alone.
    QCOMPARE(state->uploadEngine().uploads().size(), stopped);
    QVERIFY(state->uploadEngine().failedRepositories().isEmpty());
    QVERIFY(state->secretSets()[0].secrets.isEmpty());
}

void TestRemoval::applyAfterRemovalIsAnApplyRun()
{
    AppFixture f;
    f.server.addRepository("acme/api");
    // Without admin rights both the removal and the apply run fail on this repository, which
    // leaves something for retryFailed() to pick up.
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
    // The two changes are into removal when the first run starts and back out of it when the apply
    // run starts. The retry below is not part of this count.
    QCOMPARE(kind.size(), 2);
    // Its retry applies again: the key is asked for, nothing is deleted.
    f.server.setAdmin("acme/api", true);
    f.server.clearRequests();
    QCOMPARE(runToEnd(state->uploadEngine().retryFailed()).failure(), QString());
    QCOMPARE(f.server.requests("DELETE", "*").size(), 0u);
    // "valor" is the value presetWith() gives each secret. The old x was never planted here, so
    // the secret can only come from the retry applying the preset.
    QCOMPARE(f.server.secretValue("acme/api", SecretDestination::Actions, "OLD"), std::optional<std::string>("valor"));
}

// An empty environment name stands for the repository's own variables, and is passed on to the
// server calls in the same way.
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
    // Needed only for the secret namesake; the variables are addressed by the environment name
    // alone.
    const SecretDestination destination =
            target == SecretTarget::actions ? SecretDestination::Actions : SecretDestination::Environment;
    AppFixture f;
    f.server.addRepository("acme/api");
    f.server.addRepository("acme/web");
    f.server.addEnvironment("acme/api", "pre prod");
    f.server.addEnvironment("acme/web", "pre prod");
    f.server.setVariable("acme/api", "REGION", "eu", env);
    f.server.setVariable("acme/api", "KEEP", "1", env);
    // A secret with the same name as the variable, on the server and in the preset. A removal that
    // went by name without regard to kind would take it too.
    f.server.setSecret("acme/api", destination, "REGION", "s", env);
    auto state = f.connectedState();
    SecretSet set = presetWith({u"acme/api"_s, u"acme/web"_s}, {u"REGION"_s});
    set.target = target;
    set.environment = environment;
    // The preset says region and the server holds REGION, so the match depends on the normalized
    // name.
    set.variables = {VariableItem{QUuid::createUuid(), u"region"_s, u"eu"_s},
                     VariableItem{QUuid::createUuid(), u"KEEP"_s, u"1"_s}};
    state->setSecretSets({set});

    QCOMPARE(runToEnd(state->uploadEngine().startRemoval(set.id,
                                                         UploadEngine::removalFromAll(set, itemOf(set.variables[0]))))
                     .failure(),
             QString());

    QCOMPARE(statuses(*state), (QList<Status>{Status::removed(), Status::absent()}));
    // Comparing the whole map checks both halves at once: REGION is gone and KEEP still has its
    // value.
    QCOMPARE(f.server.variables("acme/api", env), (std::map<std::string, std::string>{{"KEEP", "1"}}));
    QCOMPARE(state->secretSets()[0].variables.size(), 1);
    QCOMPARE(state->secretSets()[0].variables[0].name, u"KEEP"_s);
    QCOMPARE(state->secretSets()[0].secrets.size(), 1);
    QVERIFY(f.server.secretValue("acme/api", destination, "REGION", env));
    QCOMPARE(stored(f.store), state->secretSets());
}

// A 404 is "No existía" only for a repository that reads: one that does not
// exist (or that the token cannot see) fails, and the item stays.
void TestRemoval::missingRepositoryIsNotAbsent()
{
    AppFixture f;
    f.server.addRepository("acme/api");
    f.server.addRepository("acme/web");
    f.server.setSecret("acme/api", SecretDestination::Actions, "OLD", "x");
    auto state = f.connectedState();
    // acme/gone is never added to the server. acme/web exists without the secret, so the two cases
    // answer 404 for different reasons within one run.
    const SecretSet set = presetWith({u"acme/api"_s, u"acme/web"_s, u"acme/gone"_s}, {u"OLD"_s});
    state->setSecretSets({set});

    QCOMPARE(runToEnd(state->uploadEngine().startRemoval(set.id,
                                                         UploadEngine::removalFromAll(set, itemOf(set.secrets[0]))))
                     .failure(),
             QString());
    const QList<Status> lines = statuses(*state);
    QCOMPARE(lines.mid(0, 2), (QList<Status>{Status::removed(), Status::absent()}));
    // The line shows the usual text for a 404, the same as for other failed requests, and not the
    // absent status.
    QCOMPARE(lines[2], Status::failed(GitHubError::describe(404, u"Not Found"_s)));
    QCOMPARE(state->uploadEngine().failedRepositories(), QStringList{u"acme/gone"_s});
    QCOMPARE(state->secretSets()[0], set);
}

// The old organization path, and an environment preset without its
// environment, never reach GitHub, neither through the run nor the client.
void TestRemoval::impossiblePathsSendNothing()
{
    OrganizationFixture f;
    f.server.setOrganizationSecret("acme", SecretDestination::Actions, "DEPLOY_KEY",
                                   OrganizationSecretState{"x", "selected", {"acme/b"}});
    const SecretSet organization = f.preset(RemovalItem::Kind::secret);
    // The environment is made of white space only, which must count as having none.
    SecretSet blank = presetWith({u"acme/b"_s}, {u"OLD"_s});
    blank.target = SecretTarget::environment;
    blank.environment = u" \t"_s;
    f.state->setSecretSets({organization, blank});
    // Connecting may have sent requests of its own. Clearing them lets the check at the end ask
    // for a count of zero.
    f.server.clearRequests();

    // Both starts end without an error and without becoming a removal run: the refusal happens
    // before the run's state changes.
    for (const SecretSet &set : {organization, blank}) {
        const RemovalItem item = itemOf(set.secrets.last());
        QCOMPARE(runToEnd(f.state->uploadEngine().startRemoval(set.id, UploadEngine::removalFromAll(set, item)))
                         .failure(),
                 QString());
        QVERIFY(!f.state->uploadEngine().isRemoval());
    }
    // The client is called directly, past the engine's own refusal, to show that it also rejects
    // these targets. Here the refusal is an error and not a quiet return.
    const GitHubClient client = *f.state->makeClient();
    const std::exception_ptr errors[] = {
            runToEnd(client.deleteSecret(u"acme/b"_s, SecretTarget::organization, QString(), u"X"_s)).error,
            runToEnd(client.deleteSecret(u"acme/b"_s, SecretTarget::environment, u" "_s, u"X"_s)).error,
            runToEnd(client.deleteVariable(u"acme/b"_s, u""_s, u"X"_s)).error,
    };
    for (const std::exception_ptr &error : errors)
        QVERIFY(error);
    // Covers the two engine calls and the three client calls together, and counts reads as well as
    // writes.
    QCOMPARE(f.server.requestCount(), 0u);
    QCOMPARE(f.state->secretSets(), (QList<SecretSet>{organization, blank}));
    QVERIFY(f.server.organizationSecret("acme", SecretDestination::Actions, "DEPLOY_KEY"));
}

// Variables have a single row, since the kind of organization secret makes no difference to them.
void TestRemoval::organizationKinds_data()
{
    QTest::addColumn<RemovalItem::Kind>("item");
    QTest::addColumn<OrganizationSecretKind>("kind");
    QTest::newRow("actions secret") << RemovalItem::Kind::secret << OrganizationSecretKind::actions;
    QTest::newRow("dependabot secret") << RemovalItem::Kind::secret << OrganizationSecretKind::dependabot;
    QTest::newRow("codespaces secret") << RemovalItem::Kind::secret << OrganizationSecretKind::codespaces;
    QTest::newRow("variable") << RemovalItem::Kind::variable << OrganizationSecretKind::actions;
}

void TestRemoval::organizationAccessLeavesOtherRepositories_data()
{
    organizationKinds_data();
}

// The preset's repositories leave the selection one request each; every
// other repository keeps its access, the item keeps its value, and it
// leaves the preset once all are out. acme/c is not in the catalogue.
void TestRemoval::organizationAccessLeavesOtherRepositories()
{
    QFETCH(RemovalItem::Kind, item);
    QFETCH(OrganizationSecretKind, kind);
    OrganizationFixture f;
    const SecretDestination destination = destinationOf(kind);
    // The four repositories are selected and the preset names only b and c, so a and d are the
    // ones that must keep their access.
    f.plant(item, destination, OrganizationSecretState{"viejo", "selected", {"acme/a", "acme/b", "acme/c", "acme/d"}});
    const SecretSet set = f.preset(item, kind);
    const RemovalItem removed = OrganizationFixture::itemOf(set, item);
    f.server.clearRequests();

    QCOMPARE(runToEnd(f.state->uploadEngine().startOrganizationRemoval(set.id, removed, OrganizationRemoval::access))
                     .failure(),
             QString());
    // The value is still "viejo" although the preset holds "nuevo": taking access away must not
    // send the preset's value. acme/c is out too, despite having no entry in the catalogue.
    QCOMPARE(f.held(item, destination), (OrganizationSecretState{"viejo", "selected", {"acme/a", "acme/d"}}));
    QCOMPARE(statuses(*f.state), (QList<Status>{Status::removed(), Status::removed()}));
    QCOMPARE(f.state->uploadEngine().uploads()[1].repository, u"acme/c"_s);
    QCOMPARE(f.server.requests("DELETE", "*").size(), 2u);
    // The organization target must not be turned into a repository path with "organization" in it.
    QVERIFY(f.server.requests("*", "/repos/*/organization/*").empty());
    // A PUT would replace the whole selection or write the item again; the single DELETE requests
    // leave the rest of the list untouched.
    QCOMPARE(f.server.requests("PUT", "*").size(), 0u);
    QVERIFY(!f.presetHolds(removed));
    // OTHER and KEEP are the two items left.
    QCOMPARE(f.state->secretSets()[0].secrets.size() + f.state->secretSets()[0].variables.size(), 2);
    QCOMPARE(stored(f.store), f.state->secretSets());
}

void TestRemoval::organizationAccessRefusedForAllAndPrivate_data()
{
    QTest::addColumn<RemovalItem::Kind>("item");
    QTest::addColumn<QString>("visibility");
    QTest::addColumn<QString>("text");
    // Both rows end in the same words; only the start differs, with the kind of item, its article
    // and who can see it.
    const QString tail = u" de la organización acme: no se puede quitar el acceso solo a los repositorios del "
                         u"preset sin cambiar quién más puede leerlo."_s;
    QTest::newRow("secret for all") << RemovalItem::Kind::secret << u"all"_s
                                    << u"El secreto «DEPLOY_KEY» es visible para todos los repositorios"_s + tail;
    QTest::newRow("variable for private")
            << RemovalItem::Kind::variable << u"private"_s
            << u"La variable «DEPLOY_KEY» es visible para los repositorios privados"_s + tail;
}

// Nothing is written: taking two repositories out of "all" would change
// who else reads it. The item and the preset stay as they were.
void TestRemoval::organizationAccessRefusedForAllAndPrivate()
{
    QFETCH(RemovalItem::Kind, item);
    QFETCH(QString, visibility);
    QFETCH(QString, text);
    OrganizationFixture f;
    // The selection is empty because these visibilities do not use one.
    const OrganizationSecretState before{"viejo", visibility.toStdString(), {}};
    f.plant(item, SecretDestination::Actions, before);
    const SecretSet set = f.preset(item);
    f.server.clearRequests();

    QCOMPARE(runToEnd(f.state->uploadEngine().startOrganizationRemoval(set.id, OrganizationFixture::itemOf(set, item),
                                                                       OrganizationRemoval::access))
                     .failure(),
             QString());
    // Each of the two repositories gets the full explanation on its own line.
    QCOMPARE(statuses(*f.state), (QList<Status>{Status::failed(text), Status::failed(text)}));
    QCOMPARE(f.held(item, SecretDestination::Actions), std::optional(before));
    // Reading the visibility is allowed, and any method other than GET would be a write.
    for (const test::RecordedRequest &request : f.server.requests())
        QCOMPARE(request.method, "GET");
    QCOMPARE(f.state->secretSets()[0], set);

    // GitHub's own refusal (the visibility changed after the read) reads as clearly.
    f.plant(item, SecretDestination::Actions, OrganizationSecretState{"viejo", "selected", {"acme/b"}});
    // The item was just planted again as "selected", so the retry's read lets it through and the
    // run gets as far as the DELETE, which the server then answers with 409.
    f.server.injectStatus("DELETE", "*/repositories/*", 409);
    QCOMPARE(runToEnd(f.state->uploadEngine().retryFailed()).failure(), QString());
    // This text appears only if the retry read the visibility again; a remembered "all" or
    // "private" would give the earlier refusal.
    QVERIFY(statuses(*f.state)[0].message.contains(u"ya no es visible solo para repositorios elegidos"_s));
    QCOMPARE(f.state->secretSets()[0], set);
}

void TestRemoval::organizationDeletion_data()
{
    organizationKinds_data();
}

// The item goes from the organization (and from the preset), on one line of
// the organization's element; its namesake of the other kind stays.
void TestRemoval::organizationDeletion()
{
    QFETCH(RemovalItem::Kind, item);
    QFETCH(OrganizationSecretKind, kind);
    OrganizationFixture f;
    const SecretDestination destination = destinationOf(kind);
    // The selection holds only acme/a, which the preset does not name. Deleting the item must not
    // depend on the preset's repositories.
    const OrganizationSecretState held{"viejo", "selected", {"acme/a"}};
    f.plant(item, destination, held);
    const RemovalItem::Kind other =
            item == RemovalItem::Kind::secret ? RemovalItem::Kind::variable : RemovalItem::Kind::secret;
    // In the rows for secrets this plants a variable, where the destination plays no part; in the
    // variable row it plants an Actions secret.
    f.plant(other, destination, held);
    const SecretSet set = f.preset(item, kind);
    const RemovalItem removed = OrganizationFixture::itemOf(set, item);

    QCOMPARE(runToEnd(f.state->uploadEngine().startOrganizationRemoval(set.id, removed, OrganizationRemoval::item))
                     .failure(),
             QString());
    // One element for the organization, though the preset lists two repositories.
    QCOMPARE(f.state->uploadEngine().uploads().size(), 1);
    QCOMPARE(f.state->uploadEngine().uploads()[0].repository, u"Organización acme"_s);
    QCOMPARE(statuses(*f.state), QList<Status>{Status::removed()});
    QVERIFY(!f.held(item, destination));
    QCOMPARE(f.held(other, destination), std::optional(held));
    QVERIFY(!f.presetHolds(removed));
    QCOMPARE(stored(f.store), f.state->secretSets());
}

// The organization lacks it (or the token cannot see it): a 404 there says
// nothing was removed, so the lines fail and the preset keeps its value.
void TestRemoval::organizationItemMissingStaysInPreset()
{
    OrganizationFixture f;
    const SecretSet set = f.preset(RemovalItem::Kind::secret);
    // Nothing was planted, so both ways of removing meet a missing item. The second pass can reuse
    // the same set because the first must leave the preset as it was.
    for (const OrganizationRemoval what : {OrganizationRemoval::item, OrganizationRemoval::access}) {
        QCOMPARE(runToEnd(f.state->uploadEngine().startOrganizationRemoval(
                                  set.id, OrganizationFixture::itemOf(set, RemovalItem::Kind::secret), what))
                         .failure(),
                 QString());
        const QList<Status> lines = statuses(*f.state);
        // Without this check the loop below would pass on a run that produced no lines at all.
        QVERIFY(!lines.isEmpty());
        for (const Status &line : lines)
            QCOMPARE(line,
                     Status::failed(u"El secreto «DEPLOY_KEY» no está en la organización acme (o el token no la "
                                    u"ve). No se ha cambiado nada."_s));
        QCOMPARE(f.state->secretSets()[0], set);
    }
    // The item is found missing by reading, so neither way gets as far as a DELETE.
    QCOMPARE(f.server.requests("DELETE", "*").size(), 0u);
}

// The runs need an event loop for their network requests and timers but no window system, hence
// the main without a GUI. The moc output is included after it because the Q_OBJECT class is
// defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestRemoval)
#include "tst_removal.moc"
