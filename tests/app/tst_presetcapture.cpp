// A preset taken from a repository against the test server: every section of
// a full source, the reads that fail or that GitHub does not offer (left out
// with their reason, never taken as empty), and a preset whose secrets still
// lack their values, which nothing applies.

#include "app/appstate.h"
#include "app/presetcapture.h"
#include "app/sections/environments/environmentssection.h"
#include "app/sections/pullrequests/pullrequestssection.h"
#include "model/secretnames.h"
#include "support/appfixture.h"
#include "support/taskrun.h"

#include <QtTest>

using namespace talvora;
using namespace talvora::testing;
using namespace Qt::StringLiterals;
using nlohmann::json;
using test::runToEnd;
using PolicyKind = DeploymentBranchPolicy::Kind;

namespace {

// The default source of Fixture::capture(). The owner must stay "acme", since fillSource() puts
// the "ops" team there, and the expected preset name «acme/app» is built on the whole string.
const QString source = u"acme/app"_s;
// The keys of the six sections, passed to PresetCapture::preset() as if everything were checked. A
// section whose key is missing here would be left out of the preset even when it was read well.
const QSet<QString> everyKey{u"secrets"_s, u"variables"_s, u"pullRequests"_s,
                             u"pages"_s,   u"security"_s,  u"environments"_s};

// By default a public repository of an organization, seen by an admin. The arguments are
// positional: options(false) takes the admin rights away, options(true, true) keeps them and makes
// it private.
test::RepositoryOptions options(bool admin = true, bool isPrivate = false)
{
    test::RepositoryOptions made;
    made.organization = true;
    made.admin = admin;
    made.isPrivate = isPrivate;
    return made;
}

// A repository holding something of every section.
void fillSource(test::TestGitHubServer &server, const std::string &name)
{
    // The ids 101 and 201 must match the reviewers in the environment rules below; the preset is
    // expected to hold the names "alice" and "ops" instead of the ids.
    server.addUser("alice", 101);
    server.addTeam("acme", "ops", 201, {name});
    server.setSecret(name, test::SecretDestination::Actions, "API_KEY", "secreto-1");
    server.setSecret(name, test::SecretDestination::Actions, "DEPLOY_TOKEN", "secreto-2");
    // Added with REGION first, while the expected preset lists LEVEL before it.
    server.setVariable(name, "REGION", "eu-west-1");
    server.setVariable(name, "LEVEL", "debug");
    // The creation policy comes last here but first in RepositorySettings. The single false is
    // expected to land in the first of the four switches.
    server.setSettings(name, test::RepositorySettingsState{false, true, true, true, "collaborators_only"});
    test::PagesState pages;
    pages.sourceBranch = "gh-pages";
    pages.sourcePath = "/docs";
    server.setPages(name, pages);
    // Starts from the state the server already has, so fields not set here keep their values.
    // Eight of the settings below reach the preset; scanningAlwaysOn has no counterpart in it,
    // hence the label "Seguridad · 8".
    test::SecurityState security = server.security(name);
    security.dependabotAlerts = true;
    security.securityUpdates = true;
    security.scanningAlwaysOn = true;
    security.secretScanning = true;
    security.pushProtection = true;
    security.privateReporting = false;
    security.allowedActions = "local_only";
    security.defaultWorkflowPermissions = "read";
    security.canApprovePullRequestReviews = false;
    server.setSecurity(name, security);
    server.addEnvironment(name, "production");
    // With protected_branches false and custom_branch_policies true the policy becomes
    // PolicyKind::custom. The rules only say that patterns exist; the patterns themselves are
    // added separately below and are read from their own address.
    server.setEnvironmentRules(
            name, "production",
            json{{"wait_timer", 30},
                 {"prevent_self_review", true},
                 {"reviewers", json::array({json{{"type", "User"}, {"id", 101}}, json{{"type", "Team"}, {"id", 201}}})},
                 {"deployment_branch_policy", json{{"protected_branches", false}, {"custom_branch_policies", true}}}});
    server.addBranchPolicy(name, "production", "main");
    server.addBranchPolicy(name, "production", "release/*");
    server.addBranchPolicy(name, "production", "v*", "tag");
    // Left without rules, so that an environment with no reviewers, a wait of 0 and a default
    // policy is covered too.
    server.addEnvironment(name, "staging");
}

struct Fixture
{
    Fixture() { }
    std::optional<SourceCapture> capture(const QString &repository = source)
    {
        // Connects on first use and keeps the state for later captures. A test that uses x.state
        // directly must call capture() first or assign the state itself.
        if (!state)
            state = f.connectedState();
        PresetCapture capture(state->connection());
        auto outcome = runToEnd(capture.read(repository));
        // A run that did not end and one that ended without a value both give nullopt. The value
        // is itself an optional, so the return below can still be empty, and callers check the
        // result before using it.
        if (!outcome.ended || !outcome.value)
            return std::nullopt;
        return *outcome.value;
    }
    // Declared before the state so that it is destroyed after it: members go in reverse order, and
    // the state must not outlive the fixture it came from.
    AppFixture f;
    std::unique_ptr<AppState> state;
};

// Returns a pointer into the capture's own parts, or nullptr if no part has the key. The capture
// must outlive the pointer, so don't pass a temporary and keep the result.
const CapturedPart *part(const SourceCapture &capture, const QString &key)
{
    for (const CapturedPart &each : capture.parts) {
        if (each.key == key)
            return &each;
    }
    return nullptr;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs each as a test. Every test
// builds its own Fixture, so none depends on what another left on the server.
class TestPresetCapture : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fullSourceGivesTheExactPreset();
    void failedReadsAreLeftOutWithTheirReason();
    void aCustomPolicyWithoutItsPatternsIsNotTaken();
    void missingValuesKeepThePresetFromBeingApplied();
    void waitsOutTheConnectionsPause();
};

void TestPresetCapture::fullSourceGivesTheExactPreset()
{
    Fixture x;
    x.f.server.addRepository(source.toStdString(), options());
    fillSource(x.f.server, source.toStdString());
    // With instant answers one request could finish before the next began; 20 ms each makes them
    // overlap, which the maxInFlight() check below relies on.
    x.f.server.setLatency(std::chrono::milliseconds(20));
    x.f.server.clearRequests();

    const std::optional<SourceCapture> capture = x.capture();
    QVERIFY(capture);
    QStringList labels;
    for (const CapturedPart &each : capture->parts) {
        QCOMPARE(each.failure, std::nullopt);
        labels.append(each.label());
    }
    // Fixes both the order of the parts and their counts. Pull requests give 5, four switches plus
    // the creation policy, and Pages counts as 1 for the whole site.
    QCOMPARE(labels,
             (QStringList{u"Secretos · 2 (solo los nombres)"_s, u"Variables · 2"_s, u"Ajustes de pull requests · 5"_s,
                          u"GitHub Pages · 1"_s, u"Seguridad · 8"_s, u"Entornos · 2"_s}));
    // Only reads, several at once.
    for (const test::RecordedRequest &request : x.f.server.requests())
        QCOMPARE(request.method, std::string("GET"));
    QVERIFY(x.f.server.maxInFlight() > 1);

    const SecretSet made = PresetCapture::preset(*capture, everyKey);
    SecretSet expected;
    // The ids of the preset and its items can't be known beforehand, so they are copied from the
    // result and the final comparison turns on the content alone.
    expected.id = made.id;
    expected.name = u"Como «acme/app»"_s;
    // The sizes come first because QCOMPARE leaves the test on a mismatch, before the indexing
    // below could run past the end of a shorter list.
    QCOMPARE(made.secrets.size(), 2);
    QCOMPARE(made.variables.size(), 2);
    // The values stay empty because GitHub lists secrets by name and never gives their values
    // back.
    expected.secrets = {SecretItem{made.secrets[0].id, u"API_KEY"_s, QString()},
                        SecretItem{made.secrets[1].id, u"DEPLOY_TOKEN"_s, QString()}};
    expected.variables = {VariableItem{made.variables[0].id, u"LEVEL"_s, u"debug"_s},
                          VariableItem{made.variables[1].id, u"REGION"_s, u"eu-west-1"_s}};
    expected.repositorySettings =
            RepositorySettings{PullRequestCreationPolicy::collaboratorsOnly, false, true, true, true};
    expected.pages = PagesSettings{PagesBuildType::legacy, u"gh-pages"_s, u"/docs"_s, std::nullopt};
    // All eight fields are filled. In these optionals false means read and switched off, while
    // nullopt would mean not taken.
    SecuritySettings security;
    security.dependabotAlerts = true;
    security.dependabotSecurityUpdates = true;
    security.secretScanning = true;
    security.secretScanningPushProtection = true;
    security.privateVulnerabilityReporting = false; // off, as read
    security.workflowPermission = WorkflowPermission::read;
    security.workflowsCanApprovePullRequests = false;
    security.allowedActions = AllowedActions::localOnly;
    expected.security = security;
    DeploymentEnvironment production{
            u"production"_s,
            {{EnvironmentReviewer::Type::user, u"alice"_s}, {EnvironmentReviewer::Type::team, u"ops"_s}},
            true,
            30,
            {PolicyKind::custom, {u"main"_s, u"release/*"_s}, {u"v*"_s}}};
    DeploymentEnvironment staging{u"staging"_s, {}, false, 0, {}};
    expected.environments = EnvironmentsSettings{{production, staging}, false};
    QCOMPARE(made, expected);
    QVERIFY(made.repositories.isEmpty()); // the source is not among where it goes

    // Only what is checked goes in.
    const SecretSet some = PresetCapture::preset(*capture, {u"variables"_s, u"pages"_s});
    QVERIFY(some.secrets.isEmpty());
    QCOMPARE(some.variables.size(), 2);
    QCOMPARE(some.pages, expected.pages);
    QCOMPARE(some.repositorySettings, std::nullopt);
    QCOMPARE(some.security, std::nullopt);
    QCOMPARE(some.environments, std::nullopt);
}

void TestPresetCapture::failedReadsAreLeftOutWithTheirReason()
{
    // Without admin rights: the secrets and the security reads are refused
    // (403) and GitHub hides the merge settings; the Pages site is absent and
    // there are no variables or environments: read, holding nothing.
    Fixture x;
    x.f.server.addRepository("acme/locked", options(false));
    const std::optional<SourceCapture> locked = x.capture(u"acme/locked"_s);
    QVERIFY(locked);
    for (const QString &key : {u"secrets"_s, u"security"_s})
        QVERIFY2(part(*locked, key)->failure && part(*locked, key)->failure->contains(u"403"_s), qPrintable(key));
    // This refusal is no HTTP error but a fixed text, as the answer arrives without the merge
    // settings.
    QCOMPARE(part(*locked, u"pullRequests"_s)->failure, PullRequestsSection::noMergeSettingsText);
    for (const QString &key : {u"variables"_s, u"pages"_s, u"environments"_s}) {
        // An empty read has no failure and a count of 0, yet canTake() still refuses it, so
        // nothing read and nothing there both stay out of the preset.
        QCOMPARE(part(*locked, key)->failure, std::nullopt);
        QCOMPARE(part(*locked, key)->count, 0);
        QVERIFY(!part(*locked, key)->canTake());
    }
    // A failed part shows its bare name, without the count and the note about names that a read
    // one carries.
    QCOMPARE(part(*locked, u"secrets"_s)->label(), u"Secretos"_s);
    // Checked or not, nothing of it goes in: no empty section that would
    // later overwrite repositories with nothing.
    const SecretSet made = PresetCapture::preset(*locked, everyKey);
    SecretSet blank;
    blank.id = made.id;
    blank.name = u"Como «acme/locked»"_s;
    QCOMPARE(made, blank);

    // An admin's private repository whose plan offers neither environments
    // nor the security analysis: those switches stay out, the others are taken.
    x.f.server.addRepository("acme/plan", options(true, true));
    fillSource(x.f.server, "acme/plan");
    // Changes only what the plan offers; the values from fillSource() stay, so the switches that
    // remain still have something to give.
    test::SecurityState security = x.f.server.security("acme/plan");
    security.analysisOffered = false;
    security.privateReportingOffered = false;
    x.f.server.setSecurity("acme/plan", security);
    x.f.server.setEnvironmentsOffered("acme/plan", false);
    const std::optional<SourceCapture> plan = x.capture(u"acme/plan"_s);
    QVERIFY(plan);
    QCOMPARE(part(*plan, u"environments"_s)->failure, EnvironmentsSection::notOfferedText);
    const CapturedPart *switches = part(*plan, u"security"_s);
    QCOMPARE(switches->failure, std::nullopt);
    // Of the eight settings, secret scanning, push protection and private reporting drop out,
    // which leaves 5. A partly offered section is no failure: what is missing is told in its note.
    QCOMPARE(switches->count, 5);
    QVERIFY(switches->note.contains(u"Escaneo de secretos"_s));
    QVERIFY(switches->note.contains(u"Informes privados de vulnerabilidades"_s));
    const SecretSet taken = PresetCapture::preset(*plan, everyKey);
    QCOMPARE(taken.environments, std::nullopt);
    QVERIFY(taken.security);
    QCOMPARE(taken.security->secretScanning, std::nullopt);
    QCOMPARE(taken.security->secretScanningPushProtection, std::nullopt);
    QCOMPARE(taken.security->privateVulnerabilityReporting, std::nullopt);
    QCOMPARE(taken.security->dependabotAlerts, true);
    QCOMPARE(taken.secrets.size(), 2);
}

// One failed read inside an environment drops the whole environments section, "staging" included,
// since a custom policy without its patterns would be incomplete.
void TestPresetCapture::aCustomPolicyWithoutItsPatternsIsNotTaken()
{
    Fixture x;
    x.f.server.addRepository(source.toStdString(), options());
    fillSource(x.f.server, source.toStdString());
    // Only the list of patterns fails. The environment and its rules still arrive, so the capture
    // knows the policy is custom but not what it allows.
    x.f.server.injectStatus("GET", "/repos/acme/app/environments/production/deployment-branch-policies", 500);
    const std::optional<SourceCapture> capture = x.capture();
    QVERIFY(capture);
    const CapturedPart *environments = part(*capture, u"environments"_s);
    QVERIFY(environments->failure);
    QVERIFY(environments->failure->contains(u"«production»"_s));
    QCOMPARE(PresetCapture::preset(*capture, everyKey).environments, std::nullopt);
    QCOMPARE(part(*capture, u"variables"_s)->count, 2); // the others are read all the same
}

void TestPresetCapture::missingValuesKeepThePresetFromBeingApplied()
{
    Fixture x;
    x.f.server.addRepository(source.toStdString(), options());
    x.f.server.addRepository("acme/other", options());
    fillSource(x.f.server, source.toStdString());
    const std::optional<SourceCapture> capture = x.capture();
    QVERIFY(capture);
    SecretSet made = PresetCapture::preset(*capture, {u"secrets"_s, u"variables"_s});
    // A captured preset has no destinations, so one is given here; otherwise the missing values
    // would not be the only thing wrong with it.
    made.repositories = {u"acme/other"_s};
    QCOMPARE(problems(made),
             (QStringList{u"API_KEY: Falta el valor. Escríbelo o quita el secreto."_s,
                          u"DEPLOY_TOKEN: Falta el valor. Escríbelo o quita el secreto."_s}));
    QVERIFY(readProblems(made).isEmpty()); // "Estado en GitHub" can still read it

    const QUuid id = x.state->addPreset(made);
    QCOMPARE(x.state->preset(id).name, u"Como «acme/app»"_s);
    x.f.server.clearRequests();
    // The run ends without a failure even though it was held back; the absence of uploads,
    // requests and secrets at the destination is what shows that nothing was applied.
    QCOMPARE(runToEnd(x.state->uploadEngine().start(id)).failure(), QString());
    QVERIFY(x.state->uploadEngine().uploads().isEmpty());
    QCOMPARE(x.f.server.requestCount(), std::size_t(0));
    QVERIFY(x.f.server.secrets("acme/other", test::SecretDestination::Actions).empty());

    // Given a value, or removed, a secret lets the preset go.
    made.secrets[0].value = u"nuevo"_s;
    made.secrets.removeAt(1);
    // The edits were made on a local copy, and the engine starts from an id, so the stored preset
    // must be replaced before the second start.
    x.state->setPreset(id, made);
    QVERIFY(problems(x.state->preset(id)).isEmpty());
    QCOMPARE(runToEnd(x.state->uploadEngine().start(id)).failure(), QString());
    // The destination gets the value typed into the preset, not the source's "secreto-1". REGION
    // needed no such step, because variables are captured with their values.
    QCOMPARE(x.f.server.secretValue("acme/other", test::SecretDestination::Actions, "API_KEY"),
             std::optional<std::string>("nuevo"));
    QCOMPARE(x.f.server.variables("acme/other").at("REGION"), std::string("eu-west-1"));
}

void TestPresetCapture::waitsOutTheConnectionsPause()
{
    Fixture x;
    x.f.server.addRepository(source.toStdString(), options());
    fillSource(x.f.server, source.toStdString());
    // Connected by hand because the pause has to be set on the connection before the capture
    // starts, and Fixture::capture() would run straight to the end.
    x.state = x.f.connectedState();
    // GitHub asked another run of this connection to wait: the capture waits too.
    x.state->connection().rateLimitPause()->pauseUntil(QDateTime::currentDateTimeUtc().addMSecs(1200));
    x.f.server.clearRequests();
    PresetCapture capture(x.state->connection());
    // Started without waiting for its end, so the test can look at it halfway. The PresetCapture
    // must stay alive until finish() returns.
    const auto outcome = test::startTask(capture.read(source));
    // 400 ms falls well inside the 1200 ms pause, so the capture must still be reading, know when
    // it resumes and have sent nothing.
    QTest::qWait(400);
    QVERIFY(capture.isReading());
    QVERIFY(capture.resumesAt().has_value());
    QCOMPARE(x.f.server.requestCount(), std::size_t(0));
    QVERIFY(test::finish(outcome));
    // Two levels: the task delivered a value, and that value holds a capture. Both are needed
    // before the double dereference below.
    QVERIFY(outcome->value && *outcome->value);
    QCOMPARE(part(**outcome->value, u"variables"_s)->count, 2);
    QVERIFY(!capture.resumesAt());
    QVERIFY(!capture.isReading());
}

// Runs the tests with a QCoreApplication, enough for the event loop and no GUI. The moc include
// after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestPresetCapture)
#include "tst_presetcapture.moc"
