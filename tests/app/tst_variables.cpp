// Actions variables against the test server: the client's calls, the apply
// run's update-then-create lines and the preview's value diff.

#include "app/appstate.h"
#include "app/sections/environment/environmentsection.h"
#include "app/sections/pullrequests/pullrequestssection.h"
#include "model/secretnames.h"
#include "support/appfixture.h"
#include "support/taskrun.h"

#include <QDeadlineTimer>
#include <QtTest>

using namespace talvora;
using namespace talvora::testing;
using test::runToEnd;
using test::SecretDestination;
using Kind = UploadResult::Status::Kind;
using State = PreviewLine::State;

namespace {

// Name and value are stored as given, blanks and case included, so that the tests can check how
// the engine tidies the names.
VariableItem variable(const QString &name, const QString &value)
{
    return VariableItem{QUuid::createUuid(), name, value};
}

// Sets no target, so the variables go to the repository itself. A test that wants an environment
// or Dependabot changes the target afterwards.
SecretSet presetFor(const QStringList &repositories, const QList<VariableItem> &variables,
                    const QList<SecretItem> &secrets = {})
{
    SecretSet set;
    set.name = QStringLiteral("Variables");
    set.repositories = repositories;
    set.variables = variables;
    set.secrets = secrets;
    return set;
}

// Cuts each result down to its name and outcome, in the order of the run, so that a whole run
// compares with one short list. Messages are left out and have to be checked apart.
QList<std::pair<QString, Kind>> linesOf(const RepositoryUpload &upload)
{
    QList<std::pair<QString, Kind>> lines;
    for (const UploadResult &line : upload.results)
        lines.append({line.name, line.status.kind});
    return lines;
}

using Lines = QList<std::pair<QString, Kind>>;

// Starts the read without keeping its task and runs the event loop until the engine says it is
// done. The 60 second deadline turns a read that never ends into a failed check instead of a
// hanging test.
void read(AppState &state, const QUuid &id)
{
    state.previewEngine().start(id);
    const QDeadlineTimer deadline(60000);
    while (state.previewEngine().isReading() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    QVERIFY(!state.previewEngine().isReading());
}

} // namespace

// Each test has its own server and state. Those that apply a preset check two sides: the lines the
// engine reports, and the variables or requests the server saw. A line reported as done is not
// taken as proof that the value arrived.
class TestVariables : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clientListsCreatesUpdatesDeletes();
    void listingIsPagedAtThirty();
    void applyCreatesAndUpdates();
    void applyToEnvironment();
    void failuresStayOnTheirLine();
    void createdMeanwhileIsUpdated();
    void repositoryFailureTakesTheVariablesToo();
    void notSentToDependabot();
    void previewDiffsValues();
};

// Goes through the client without the engine, so each call's own answer can be seen, failures
// included.
void TestVariables::clientListsCreatesUpdatesDeletes()
{
    AppFixture f;
    f.server.addRepository("acme/app");
    f.server.addEnvironment("acme/app", "pre prod");
    auto state = f.connectedState();
    const GitHubClient client = *state->makeClient();
    const QString repo = QStringLiteral("acme/app");
    // The space in the name is there on purpose: it has to be percent-encoded in the path.
    const std::optional<QString> env = QStringLiteral("pre prod");

    // No environment means the variable belongs to the repository.
    QCOMPARE(runToEnd(client.createVariable(repo, std::nullopt, QStringLiteral("REGION"), QStringLiteral("eu")))
                     .failure(),
             QString());
    // The same name in an environment is a separate variable, so this is no conflict with the one
    // just created.
    QCOMPARE(runToEnd(client.createVariable(repo, env, QStringLiteral("REGION"), QStringLiteral("us"))).failure(),
             QString());
    // The name is taken now: GitHub answers 409.
    const std::exception_ptr taken =
            runToEnd(client.createVariable(repo, std::nullopt, QStringLiteral("REGION"), QStringLiteral("x"))).error;
    QVERIFY(taken);
    // Changes the repository's variable from "eu" to "eu-2". The one in the environment has to
    // stay at "us", which is checked below.
    QCOMPARE(runToEnd(client.updateVariable(repo, std::nullopt, QStringLiteral("REGION"), QStringLiteral("eu-2")))
                     .failure(),
             QString());

    const auto listed = runToEnd(client.listVariables(repo, std::nullopt)).value;
    QVERIFY(listed);
    // One and not two: the listing of the repository leaves out the variable of its environment.
    QCOMPARE(listed->size(), 1);
    QCOMPARE(listed->first().name, QStringLiteral("REGION"));
    QCOMPARE(listed->first().value, QStringLiteral("eu-2"));
    QCOMPARE(f.server.variables("acme/app", "pre prod"), (std::map<std::string, std::string>{{"REGION", "us"}}));
    // The environment travels as one segment.
    QCOMPARE(f.server.requests("POST", "/repos/acme/app/environments/pre%20prod/variables").size(), size_t(1));

    // Updating a variable that is not there is a 404 the engine turns into a creation.
    try {
        // The error arrives as an exception pointer and has to be thrown again before its status
        // code can be read. The call has to fail, since rethrowing needs a pointer that is not
        // null.
        std::rethrow_exception(
                runToEnd(client.updateVariable(repo, std::nullopt, QStringLiteral("NOPE"), QStringLiteral("1"))).error);
    } catch (const GitHubError &error) {
        QCOMPARE(error.statusCode(), 404);
    } catch (...) {
        QFAIL("not a GitHub error");
    }

    // The first call deletes and answers true. The second finds nothing and answers false, so a
    // variable that is already gone is no error.
    QCOMPARE(runToEnd(client.deleteVariable(repo, env, QStringLiteral("REGION"))).value, std::optional(true));
    QCOMPARE(runToEnd(client.deleteVariable(repo, env, QStringLiteral("REGION"))).value, std::optional(false));
    QVERIFY(f.server.variables("acme/app", "pre prod").empty());
    // Another failure than 404 is an error.
    f.server.injectStatus("DELETE", "/repos/acme/app/actions/variables/*", 403);
    // Tests that there is no value at all, which is not the same as a value of false: the call
    // failed, and nothing is known about the variable.
    QVERIFY(!runToEnd(client.deleteVariable(repo, std::nullopt, QStringLiteral("REGION"))).value);
    // REGION of the repository is still there after the refused deletion.
    QCOMPARE(f.server.variables("acme/app").size(), size_t(1));
}

void TestVariables::listingIsPagedAtThirty()
{
    AppFixture f;
    f.server.addRepository("acme/app");
    // Makes V100 to V160. 61 is two full pages of 30 and one more, so a client that stopped at the
    // second page would miss V160.
    for (int i = 0; i < 61; ++i)
        f.server.setVariable("acme/app", QStringLiteral("V%1").arg(100 + i).toStdString(), std::to_string(i));
    auto state = f.connectedState();

    const auto listed = runToEnd(state->makeClient()->listVariables(QStringLiteral("acme/app"), std::nullopt)).value;
    QVERIFY(listed);
    QCOMPARE(listed->size(), 61);
    QCOMPARE(listed->last().name, QStringLiteral("V160"));
    const auto requests = f.server.requests("GET", "/repos/acme/app/actions/variables");
    QCOMPARE(requests.size(), size_t(3));
    // GitHub gives at most 30 variables per page, unlike the 100 it allows for secrets.
    for (const auto &request : requests)
        QCOMPARE(request.queryValue("per_page"), std::optional<std::string>("30"));
}

// One run over a repository without variables and one that already has REGION, followed by a
// second run that finds everything in place.
void TestVariables::applyCreatesAndUpdates()
{
    AppFixture f;
    f.server.addRepository("acme/app");
    f.server.addRepository("acme/api");
    f.server.setVariable("acme/api", "REGION", "us");
    auto state = f.connectedState();
    // " region " has to reach GitHub as REGION and match the one already there. The line break in
    // the second value has to arrive unchanged.
    const SecretSet set = presetFor({QStringLiteral("acme/app"), QStringLiteral("acme/api")},
                                    {variable(QStringLiteral(" region "), QStringLiteral("eu-west-1")),
                                     variable(QStringLiteral("NODE_ENV"), QStringLiteral("production\nmulti"))},
                                    {SecretItem{QUuid::createUuid(), QStringLiteral("TOKEN"), QStringLiteral("s")}});
    state->setSecretSets({set});

    QCOMPARE(runToEnd(state->uploadEngine().start(set.id)).failure(), QString());

    // After the secret, each variable: created where missing, updated where present.
    QCOMPARE(linesOf(state->uploadEngine().uploads()[0]),
             (Lines{{"TOKEN", Kind::created}, {"REGION", Kind::created}, {"NODE_ENV", Kind::created}}));
    // REGION held "us" here, so it is updated, while the first repository had to have it created.
    QCOMPARE(linesOf(state->uploadEngine().uploads()[1]),
             (Lines{{"TOKEN", Kind::created}, {"REGION", Kind::updated}, {"NODE_ENV", Kind::created}}));
    // Index 0 is the secret TOKEN, so index 1 is the first variable.
    QCOMPARE(state->uploadEngine().uploads()[0].results[1].item, UploadResult::Item::variable);
    const std::map<std::string, std::string> expected{{"REGION", "eu-west-1"}, {"NODE_ENV", "production\nmulti"}};
    QCOMPARE(f.server.variables("acme/app"), expected);
    QCOMPARE(f.server.variables("acme/api"), expected);
    // One listing per repository; then an update where present, a creation where missing.
    QCOMPARE(f.server.requests("GET", "/repos/acme/api/actions/variables").size(), size_t(1));
    QCOMPARE(f.server.requests("PATCH", "/repos/acme/api/actions/variables/*").size(), size_t(1));
    QCOMPARE(f.server.requests("POST", "/repos/acme/api/actions/variables").size(), size_t(1));
    QVERIFY(state->secretSets()[0].lastSentAt);
    // Two repositories at five requests each: the public key, one secret, the listing of the
    // variables and one request for each of the two variables. That makes 10.
    QCOMPARE(UploadEngine::estimatedRequests(set, 2), 2 * (1 + 1 + 1 + 2));

    // A second run with nothing changed only lists the variables.
    const std::size_t before = f.server.requestCount();
    QCOMPARE(runToEnd(state->uploadEngine().start(set.id)).failure(), QString());
    // GitHub never gives back a secret's value, so TOKEN cannot be compared and is sent again. The
    // values of variables can be read, which is how both are found unchanged.
    QCOMPARE(linesOf(state->uploadEngine().uploads()[1]),
             (Lines{{"TOKEN", Kind::updated}, {"REGION", Kind::unchanged}, {"NODE_ENV", Kind::unchanged}}));
    const auto requests = f.server.requests();
    // Looks at the second run's requests alone. Each is either a GET or has nothing to do with
    // variables, which leaves room for the PUT of TOKEN.
    for (std::size_t i = before; i < requests.size(); ++i)
        QVERIFY2(requests[i].method == "GET" || requests[i].rawPath.find("/variables") == std::string::npos,
                 requests[i].rawPath.c_str());
}

// The environment does not exist yet and the preset holds no secret, so the run has to create the
// environment for the variable's sake.
void TestVariables::applyToEnvironment()
{
    AppFixture f;
    f.server.addRepository("acme/app");
    auto state = f.connectedState();
    SecretSet set = presetFor({QStringLiteral("acme/app")}, {variable(QStringLiteral("REGION"), QStringLiteral("eu"))});
    set.target = SecretTarget::environment;
    set.environment = QStringLiteral(" prod ");
    state->setSecretSets({set});

    QCOMPARE(runToEnd(state->uploadEngine().start(set.id)).failure(), QString());

    // Variables alone still create the environment; no key is fetched.
    QVERIFY(f.server.hasEnvironment("acme/app", "prod"));
    QCOMPARE(f.server.variables("acme/app", "prod"), (std::map<std::string, std::string>{{"REGION", "eu"}}));
    // Nothing may end up in the repository itself, where every job could read it.
    QVERIFY(f.server.variables("acme/app").empty());
    QCOMPARE(linesOf(state->uploadEngine().uploads()[0]), (Lines{{"REGION", Kind::created}}));
    // The key serves to encrypt secrets, and there are none here.
    QVERIFY(f.server.requests("GET", "*/public-key").empty());
}

void TestVariables::failuresStayOnTheirLine()
{
    AppFixture f;
    f.server.addRepository("acme/app");
    for (const char *name : {"A", "B", "C"})
        f.server.setVariable("acme/app", name, "old");
    // The final 1 limits the fault to one answer, so the retry below meets a server that works.
    f.server.injectStatus("PATCH", "/repos/acme/app/actions/variables/B", 500, std::nullopt, 1);
    auto state = f.connectedState();
    const SecretSet set = presetFor({QStringLiteral("acme/app")},
                                    {variable(QStringLiteral("A"), QStringLiteral("1")),
                                     variable(QStringLiteral("B"), QStringLiteral("2")),
                                     variable(QStringLiteral("C"), QStringLiteral("3"))});
    state->setSecretSets({set});

    // The run itself ends without an error, even though one of its lines fails.
    QCOMPARE(runToEnd(state->uploadEngine().start(set.id)).failure(), QString());
    // A copy, so the checks stay with this run.
    const RepositoryUpload upload = state->uploadEngine().uploads()[0];
    // C comes after the failed B and is still sent.
    QCOMPARE(linesOf(upload), (Lines{{"A", Kind::updated}, {"B", Kind::failed}, {"C", Kind::updated}}));
    // This error is for a repository that failed as a whole. A single failed line does not set it.
    QVERIFY(!upload.error);
    // One failed line is enough to offer the repository for a retry.
    QCOMPARE(state->uploadEngine().failedRepositories(), QStringList{QStringLiteral("acme/app")});
    // The date of the last run is kept for runs in which every line succeeded.
    QVERIFY(!state->secretSets()[0].lastSentAt);

    // The retry sends the variable that failed; the others already hold their values.
    QCOMPARE(runToEnd(state->uploadEngine().retryFailed()).failure(), QString());
    // The retry lists the variables again. A is already "1" and C is already "3", so B, still
    // "old", is the only one left to write.
    QCOMPARE(linesOf(state->uploadEngine().uploads()[0]),
             (Lines{{"A", Kind::unchanged}, {"B", Kind::updated}, {"C", Kind::unchanged}}));
    QCOMPARE(f.server.variables("acme/app"), (std::map<std::string, std::string>{{"A", "1"}, {"B", "2"}, {"C", "3"}}));
}

// Plays a race with one injected answer. The listing shows REGION as "us", so the engine tries an
// update and gets the injected 404. It then tries to create the variable, which is refused because
// the name is taken, and updates again, this time with success.
void TestVariables::createdMeanwhileIsUpdated()
{
    AppFixture f;
    f.server.addRepository("acme/app");
    // Missing when the update is tried, there by the time of the creation.
    f.server.setVariable("acme/app", "REGION", "us");
    f.server.injectStatus("PATCH", "/repos/acme/app/actions/variables/REGION", 404, std::nullopt, 1);
    auto state = f.connectedState();
    const SecretSet set =
            presetFor({QStringLiteral("acme/app")}, {variable(QStringLiteral("REGION"), QStringLiteral("eu"))});
    state->setSecretSets({set});

    QCOMPARE(runToEnd(state->uploadEngine().start(set.id)).failure(), QString());
    // The outcome names what happened in the end, so neither the 404 nor the refused creation
    // leaves a failed line.
    QCOMPARE(linesOf(state->uploadEngine().uploads()[0]), (Lines{{"REGION", Kind::updated}}));
    QCOMPARE(f.server.variables("acme/app"), (std::map<std::string, std::string>{{"REGION", "eu"}}));
    // The creation was tried exactly once on the way.
    QCOMPARE(f.server.requests("POST", "/repos/acme/app/actions/variables").size(), size_t(1));
}

// The public key is refused for as long as the test runs. The variables do not need the key
// themselves, but they share the fate of the secrets in the same repository.
void TestVariables::repositoryFailureTakesTheVariablesToo()
{
    AppFixture f;
    f.server.addRepository("acme/app");
    f.server.injectStatus("GET", "/repos/acme/app/actions/secrets/public-key", 403);
    auto state = f.connectedState();
    // The secret has to be in the preset, since a run with variables alone asks for no key.
    SecretSet set = presetFor({QStringLiteral("acme/app")}, {variable(QStringLiteral("A"), QStringLiteral("1"))},
                              {SecretItem{QUuid::createUuid(), QStringLiteral("S"), QStringLiteral("s")}});
    state->setSecretSets({set});

    QCOMPARE(runToEnd(state->uploadEngine().start(set.id)).failure(), QString());
    RepositoryUpload upload = state->uploadEngine().uploads()[0];
    QVERIFY(upload.error);
    QCOMPARE(linesOf(upload), (Lines{{"S", Kind::failed}, {"A", Kind::failed}}));
    // A was not merely reported as failed: it was never written.
    QVERIFY(f.server.variables("acme/app").empty());

    // With a settings line the repository keeps no error, but both kinds fail with the key's message.
    set.repositorySettings = RepositorySettings::presetDefault();
    // Replaces the stored preset before the second run, which would otherwise start from the old
    // one without settings.
    state->setSecretSets({set});
    QCOMPARE(runToEnd(state->uploadEngine().start(set.id)).failure(), QString());
    upload = state->uploadEngine().uploads()[0];
    QVERIFY(!upload.error);
    // The settings line comes first and succeeds, so the repository did not fail as a whole and
    // the failures stay with the lines after it.
    QCOMPARE(linesOf(upload),
             (Lines{{PullRequestsSection::lineName, Kind::updated}, {"S", Kind::failed}, {"A", Kind::failed}}));
    // Index 1 is the secret and index 2 the variable.
    QCOMPARE(upload.results[2].status.message, upload.results[1].status.message);
}

// Dependabot has secrets but no variables, so a preset aimed at it leaves its variables out.
void TestVariables::notSentToDependabot()
{
    AppFixture f;
    f.server.addRepository("acme/app");
    auto state = f.connectedState();
    SecretSet set = presetFor({QStringLiteral("acme/app")}, {variable(QStringLiteral("A"), QStringLiteral("1"))},
                              {SecretItem{QUuid::createUuid(), QStringLiteral("S"), QStringLiteral("s")}});
    set.target = SecretTarget::dependabot;
    state->setSecretSets({set});

    QCOMPARE(runToEnd(state->uploadEngine().start(set.id)).failure(), QString());
    // The variable has no line at all. It is neither failed nor unchanged, so it cannot keep the
    // run from ending cleanly.
    QCOMPARE(linesOf(state->uploadEngine().uploads()[0]), (Lines{{"S", Kind::created}}));
    QVERIFY(f.server.requests("*", "*/variables*").empty());
    // One request for the public key and one for the secret. The variable adds nothing to the
    // estimate.
    QCOMPARE(UploadEngine::estimatedRequests(set, 1), 2);
}

// Unlike secrets, variables can be read back, so the preview compares the values themselves and
// shows both sides.
void TestVariables::previewDiffsValues()
{
    AppFixture f;
    f.server.addRepository("acme/app");
    f.server.addRepository("acme/api");
    f.server.setVariable("acme/app", "SAME", "1");
    f.server.setVariable("acme/app", "CHANGED", "old");
    f.server.setVariable("acme/app", "EXTRA", "x", {}, "2024-05-01T10:00:00Z");
    auto state = f.connectedState();
    // The server holds SAME with the value "1", so "same" has to match whatever its case. EXTRA is
    // left out of the preset to give the fourth line.
    SecretSet set = presetFor({QStringLiteral("acme/app")},
                              {variable(QStringLiteral("same"), QStringLiteral("1")),
                               variable(QStringLiteral("CHANGED"), QStringLiteral("new")),
                               variable(QStringLiteral("NEW"), QStringLiteral("n"))});
    state->setSecretSets({set});

    read(*state, set.id);
    const RepositoryPreview &repository = state->previewEngine().preview()->repositories.first();
    QVERIFY(!repository.error);
    QCOMPARE(repository.lines.size(), 4);
    // Puts five fields of a line into one tuple, so that a single comparison covers them. The date
    // is not among them.
    const auto line = [&](int i) {
        return std::tuple(repository.lines[i].kind, repository.lines[i].name, repository.lines[i].state,
                          repository.lines[i].current, repository.lines[i].wanted);
    };
    using K = PreviewLine::Kind;
    QCOMPARE(line(0),
             std::tuple(K::variable, QStringLiteral("SAME"), State::unchanged, QStringLiteral("1"),
                        QStringLiteral("1")));
    QCOMPARE(line(1),
             std::tuple(K::variable, QStringLiteral("CHANGED"), State::willChange, QStringLiteral("old"),
                        QStringLiteral("new")));
    // Nothing exists on GitHub yet, so the current value is empty.
    QCOMPARE(line(2),
             std::tuple(K::variable, QStringLiteral("NEW"), State::willCreate, QString(), QStringLiteral("n")));
    // Variables that are found only on GitHub come after those of the preset. There is no wanted
    // value, because the run would not touch them.
    QCOMPARE(line(3),
             std::tuple(K::variable, QStringLiteral("EXTRA"), State::notInPreset, QStringLiteral("x"), QString()));

    // A missing environment: everything is to be created, nothing listed.
    set.target = SecretTarget::environment;
    set.environment = QStringLiteral("prod");
    // The preset keeps its id, so this replaces the stored one with the version aimed at an
    // environment.
    state->setSecretSets({set});
    // The first read did list variables, and its requests would spoil the last check.
    f.server.clearRequests();
    read(*state, set.id);
    // Taken anew, since the second read has replaced the preview that the earlier reference
    // belonged to.
    const RepositoryPreview &missing = state->previewEngine().preview()->repositories.first();
    QCOMPARE(missing.notice, std::optional(EnvironmentSection::missingText));
    QCOMPARE(missing.lines.size(), 3);
    // SAME and CHANGED exist in the repository itself, but that does not count for the
    // environment, so both are to be created there.
    for (const PreviewLine &l : missing.lines)
        QCOMPARE(l.state, State::willCreate);
    QVERIFY(f.server.requests("GET", "*/variables").empty());
}

// No display is needed: the program runs on QCoreApplication, whose event loop the read helper
// drives.
QTEST_GUILESS_MAIN(TestVariables)
#include "tst_variables.moc"
