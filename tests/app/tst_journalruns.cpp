// The journal of real runs against the test server: what apply, removal,
// organization and stopped runs record, restoring a line, a journal that
// cannot write while a run goes on, and a process killed in the middle.

#include "app/appstate.h"
#include "app/journal/restore.h"
#include "app/ratelimitpause.h"
#include "app/sections/environments/environmentssection.h"
#include "app/sections/pullrequests/pullrequestssection.h"
#include "model/secretnames.h"
#include "support/appfixture.h"
#include "support/taskrun.h"

#include <QDirIterator>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace talvora;
using namespace talvora::testing;
using test::runToEnd;
using test::SecretDestination;
using What = JournalLine::What;
using Outcome = JournalLine::Outcome;
using Names = std::vector<std::string>;

namespace {

// Distinctive enough to be searched for in the journal's raw bytes, and with letters outside
// ASCII, so it also has to survive the way to the server as UTF-8.
const char *const secretValue = "s3cr3t-valor-ñandú-9f8e7d";

// Gives three writes for each repository that differs from it: the settings, the secret and the
// variable. Two repositories therefore make 6 lines and eight make 24, numbers the tests below
// rely on.
SecretSet presetFor(const QStringList &repositories)
{
    SecretSet set;
    set.name = QStringLiteral("Web · Actions");
    set.repositories = repositories;
    set.secrets = {SecretItem{QUuid::createUuid(), QStringLiteral("TOKEN"), QString::fromUtf8(secretValue)}};
    set.variables = {VariableItem{QUuid::createUuid(), QStringLiteral("REGION"), QStringLiteral("eu-south-2")}};
    RepositorySettings settings = RepositorySettings::presetDefault();
    // The one setting moved away from the preset's defaults; a repository that still allows rebase
    // merging has something to change.
    settings.allowRebaseMerge = false;
    set.repositorySettings = settings;
    return set;
}

// The lines of `runId`, as "repository what name outcome".
QList<JournalLine> linesOf(const Journal &journal, qint64 runId)
{
    return journal.lines(journal.lineIds({}, runId));
}

// Returns the first match, or null. The pointer leads into the caller's list, so it is good only
// while that list lives unchanged; tests that reassign the list or use the line later copy it
// instead.
const JournalLine *find(const QList<JournalLine> &lines, const QString &repository, What what)
{
    for (const JournalLine &line : lines) {
        if (line.repository == repository && line.what == what)
            return &line;
    }
    return nullptr;
}

// Every byte the journal left on disk: the file and its WAL.
QByteArray fileBytes(const QString &path)
{
    QByteArray bytes;
    // Committed lines stay in the WAL until a checkpoint folds them into the main file, so a
    // search of the main file alone could miss them. A file that cannot be opened adds nothing.
    for (const QString &name : {path, path + QStringLiteral("-wal")}) {
        QFile file(name);
        if (file.open(QIODevice::ReadOnly))
            bytes += file.readAll();
    }
    return bytes;
}

// The journal's own connection, found by its file: so the test can set a
// limit on it as a full disk would.
QSqlDatabase journalConnection(const QString &path)
{
    // An invalid handle comes back when there is no such connection, so callers check isValid().
    for (const QString &name : QSqlDatabase::connectionNames()) {
        // The false keeps this lookup from opening a connection that is closed.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        // The path alone is not enough: a test may have its own connection on the same file, and
        // only the name's prefix tells the two apart.
        if (db.databaseName() == path && name.startsWith(QStringLiteral("talvora-journal-")))
            return db;
    }
    return {};
}

// A connected application whose journal writes to a file in a temporary folder. Tests reach the
// journal through the state, which the upload engine shares, so whatever a run records can be read
// at once.
struct JournalFixture : AppFixture
{
    JournalFixture()
    {
        path = dir.filePath(QStringLiteral("journal.sqlite"));
        state = connectedState();
        state->journal().open(path);
    }

    // Declared before the state and so destroyed after it: the journal goes away with the state
    // before its folder is deleted.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<AppState> state;
};

} // namespace

// The tests that run the engine set three accounts side by side: the engine's own result, what the
// test server holds and what the journal's lines say.
class TestJournalRuns : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void applyRunRecordsEveryWrite();
    void removalAndOrganizationRuns();
    void stoppedRunTellsTheTruth();
    void restoreWritesThePreviousValue();
    void securityAndEnvironmentValues();
    void runGoesOnWhenTheFileCannotBeWritten_data();
    void runGoesOnWhenTheFileCannotBeWritten();
    void damagedFileIsSetAside_data();
    void damagedFileIsSetAside();
    void killedProcessKeepsEveryAnsweredLine();
};

// The two repositories differ on purpose: acme/api already has REGION and gets an update, acme/app
// lacks it and gets a new variable. Both start with rebase merging allowed, which the preset turns
// off.
void TestJournalRuns::applyRunRecordsEveryWrite()
{
    JournalFixture f;
    f.server.addRepository("acme/app");
    f.server.addRepository("acme/api");
    f.server.setVariable("acme/api", "REGION", "eu-west-1");
    test::RepositorySettingsState held;
    // With this policy in place on both, rebase merging is the only setting the run changes, as
    // the before and after texts below show.
    held.pullRequestCreationPolicy = "all";
    f.server.setSettings("acme/app", held);
    f.server.setSettings("acme/api", held);
    const SecretSet set = presetFor({QStringLiteral("acme/app"), QStringLiteral("acme/api")});
    f.state->setSecretSets({set});

    QCOMPARE(runToEnd(f.state->uploadEngine().start(set.id)).failure(), QString());
    const Journal &journal = f.state->journal();
    QList<JournalRun> runs = journal.runs();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs[0].kind, JournalRun::Kind::apply);
    QCOMPARE(runs[0].presetId, std::optional<QUuid>(set.id));
    QCOMPARE(runs[0].presetName, QStringLiteral("Web · Actions"));
    QVERIFY(runs[0].endedAt);
    QVERIFY(!runs[0].retry);
    QCOMPARE(runs[0].lineCount, 6); // settings, secret and variable on each
    QCOMPARE(runs[0].failedCount, 0);

    const QList<JournalLine> lines = linesOf(journal, runs[0].id);
    const JournalLine *secret = find(lines, QStringLiteral("acme/app"), What::secret);
    QVERIFY(secret);
    QCOMPARE(secret->name, QStringLiteral("TOKEN"));
    QCOMPARE(secret->outcome, Outcome::created);
    // A secret's line leaves all three places for a value empty, which is also why it cannot be
    // restored.
    QVERIFY(!secret->before && !secret->after && secret->restore.isEmpty());
    QVERIFY(!restoreRefusal(*secret).isEmpty());

    const JournalLine *created = find(lines, QStringLiteral("acme/app"), What::variable);
    QVERIFY(created);
    QCOMPARE(created->outcome, Outcome::created);
    // A variable that did not exist has no previous value; the empty optional keeps that apart
    // from a value that was an empty string.
    QVERIFY(!created->before);
    QCOMPARE(created->after, std::optional<QString>(QStringLiteral("eu-south-2")));

    const JournalLine *updated = find(lines, QStringLiteral("acme/api"), What::variable);
    QVERIFY(updated);
    QCOMPARE(updated->outcome, Outcome::updated);
    QCOMPARE(updated->before, std::optional<QString>(QStringLiteral("eu-west-1")));
    QCOMPARE(updated->after, std::optional<QString>(QStringLiteral("eu-south-2")));
    QCOMPARE(restoreRefusal(*updated), QString());
    // Made from the line alone: its before is the value to go back to, and its after is the one
    // described as current.
    QCOMPARE(restoreDescription(*updated),
             std::optional<QString>(QStringLiteral("La variable «REGION» de acme/api vuelve a «eu-west-1» (ahora "
                                                   "«eu-south-2»).")));

    const JournalLine *settings = find(lines, QStringLiteral("acme/api"), What::pullRequestSettings);
    QVERIFY(settings);
    QCOMPARE(settings->name, PullRequestsSection::lineName);
    // The texts list only the settings that changed, not all that the preset holds.
    QCOMPARE(settings->before, std::optional<QString>(QStringLiteral("Permitir rebase merging: Sí")));
    QCOMPARE(settings->after, std::optional<QString>(QStringLiteral("Permitir rebase merging: No")));

    // A second run writes only the secrets: settings and variables read back
    // equal end "unchanged" and are not writes.
    QCOMPARE(runToEnd(f.state->uploadEngine().start(set.id)).failure(), QString());
    // Read again, since the earlier list was a copy taken before this run; the new run is now at
    // index 0.
    runs = journal.runs();
    QCOMPARE(runs.size(), 2);
    // GitHub never gives a secret's value back, so there is nothing to compare with and the secret
    // is written every time: one line for each of the two repositories.
    QCOMPARE(runs[0].lineCount, 2);
    for (const JournalLine &line : linesOf(journal, runs[0].id))
        QCOMPARE(line.what, What::secret);
    // The single PATCH is the first run's; the second found the settings equal and sent none.
    QCOMPARE(f.server.requests("PATCH", "/repos/acme/api").size(), size_t(1));

    // Neither the secret's value nor the token is anywhere in the file.
    const QByteArray bytes = fileBytes(f.path);
    // An empty read would make the searches below pass without having looked at anything.
    QVERIFY(bytes.size() > 0);
    QVERIFY(!bytes.contains(secretValue));
    // The encoded form is searched for too, so a value stored whole in base64 would also be found.
    QVERIFY(!bytes.contains(QByteArray(secretValue).toBase64()));
    QVERIFY(!bytes.contains(test::kDefaultTestToken));
}

// Three engine runs share one journal, and each is fetched as runs().at(0) right after it ends.
// That order matters, because a restore records a run of its own and would then be the newest.
void TestJournalRuns::removalAndOrganizationRuns()
{
    JournalFixture f;
    f.server.addOrganization("acme");
    test::RepositoryOptions options;
    options.organization = true;
    f.server.addRepository("acme/app", options);
    f.server.addRepository("acme/api", options);
    // Only acme/api gets the variable, so the same removal meets one repository that has it and
    // one that does not.
    f.server.setVariable("acme/api", "REGION", "eu-west-1");

    // A removal: removed where it was, absent where it was not.
    SecretSet set;
    set.name = QStringLiteral("Regiones");
    set.repositories = {QStringLiteral("acme/app"), QStringLiteral("acme/api")};
    set.variables = {VariableItem{QUuid::createUuid(), QStringLiteral("REGION"), QStringLiteral("eu")}};
    f.state->setSecretSets({set});
    RemovalItem item{set.variables[0].id, RemovalItem::Kind::variable, QStringLiteral("REGION"), true};
    QCOMPARE(runToEnd(f.state->uploadEngine().startRemoval(set.id, UploadEngine::removalFromAll(set, item))).failure(),
             QString());
    JournalRun removal = f.state->journal().runs().at(0);
    QCOMPARE(removal.kind, JournalRun::Kind::removal);
    QList<JournalLine> lines = linesOf(f.state->journal(), removal.id);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].what, What::removal);
    // Nothing to remove is an outcome of its own and not a failure.
    QCOMPARE(find(lines, QStringLiteral("acme/app"), What::removal)->outcome, Outcome::absent);
    // Copied out of the list, because the list is reassigned further down and a pointer into it
    // would no longer be good.
    const JournalLine removed = *find(lines, QStringLiteral("acme/api"), What::removal);
    QCOMPARE(removed.outcome, Outcome::removed);
    QCOMPARE(removed.before, std::optional<QString>(QStringLiteral("eu-west-1")));
    QVERIFY(!removed.after);
    // Given back with its value.
    QCOMPARE(restoreRefusal(removed), QString());
    // Makes sure the variable is really gone, so that the restore below has to create it.
    QVERIFY(!f.server.variables("acme/api").count("REGION"));
    const auto recreated = runToEnd(restoreLine(*f.state->makeClient(), f.state->journal(), removed)).value;
    QVERIFY(recreated);
    // Created and not updated: the removal left nothing on the server to change.
    QCOMPARE(recreated->outcome, Outcome::created);
    QCOMPARE(f.server.variables("acme/api").at("REGION"), std::string("eu-west-1"));

    // An organization run: its item under the organization's login, with who read it before.
    f.server.setOrganizationVariable("acme", "DEPLOY",
                                     test::OrganizationSecretState{"viejo", "selected", {"acme/app"}});
    // The server holds "viejo" for acme/app, while this preset brings "nuevo" for acme/api, so the
    // run changes both the value and the list of readers.
    SecretSet organization;
    organization.name = QStringLiteral("Org");
    organization.repositories = {QStringLiteral("acme/api")};
    organization.variables = {VariableItem{QUuid::createUuid(), QStringLiteral("DEPLOY"), QStringLiteral("nuevo")}};
    organization.target = SecretTarget::organization;
    organization.organization = OrganizationDestination{QStringLiteral("acme"), OrganizationSecretKind::actions, false};
    f.state->setSecretSets({organization});
    QCOMPARE(runToEnd(f.state->uploadEngine().start(organization.id)).failure(), QString());
    const JournalRun run = f.state->journal().runs().at(0);
    QCOMPARE(run.kind, JournalRun::Kind::apply);
    lines = linesOf(f.state->journal(), run.id);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].repository, QStringLiteral("acme"));
    QCOMPARE(lines[0].what, What::organizationVariable);
    QCOMPARE(lines[0].outcome, Outcome::updated);
    // The text joins the value and the repositories that can read it, since a restore has to bring
    // back both.
    QCOMPARE(lines[0].before, std::optional<QString>(QStringLiteral("«viejo» · acme/app")));
    // acme/api was added to the readers and acme/app, which the preset does not name, kept its
    // access.
    QCOMPARE(lines[0].after, std::optional<QString>(QStringLiteral("«nuevo» · acme/app, acme/api")));

    // The organization removal of the access.
    RemovalItem access{organization.variables[0].id, RemovalItem::Kind::variable, QStringLiteral("DEPLOY"), true};
    // Takes only acme/api off the variable's readers; the variable itself stays in the
    // organization.
    QCOMPARE(runToEnd(f.state->uploadEngine().startOrganizationRemoval(organization.id, access,
                                                                       OrganizationRemoval::access))
                     .failure(),
             QString());
    const JournalRun accessRun = f.state->journal().runs().at(0);
    QCOMPARE(accessRun.kind, JournalRun::Kind::organizationRemoval);
    lines = linesOf(f.state->journal(), accessRun.id);
    QCOMPARE(lines.size(), 1);
    // An access line goes under the repository that lost it, unlike the line for the value, which
    // goes under the organization.
    QCOMPARE(lines[0].repository, QStringLiteral("acme/api"));
    QCOMPARE(lines[0].what, What::organizationSelection);
    QCOMPARE(lines[0].outcome, Outcome::removed);

    // Restoring the access line gives acme/api its access back.
    QCOMPARE(restoreRefusal(lines[0]), QString());
    // The state before the restore: only acme/app is left, so the second name below can come from
    // nowhere but the restore.
    QCOMPARE(f.server.organizationVariable("acme", "DEPLOY")->selectedRepositories, Names{"acme/app"});
    const auto given = runToEnd(restoreLine(*f.state->makeClient(), f.state->journal(), lines[0])).value;
    QVERIFY(given);
    QCOMPARE(given->message, QString());
    QCOMPARE(given->outcome, Outcome::updated);
    QCOMPARE(f.server.organizationVariable("acme", "DEPLOY")->selectedRepositories, (Names{"acme/app", "acme/api"}));

    // Restoring the organization line: its value and its readers as they were.
    const JournalLine written = linesOf(f.state->journal(), run.id).at(0);
    // Looked up by the apply run's id, since newer runs now stand before it in the list.
    QCOMPARE(restoreRefusal(written), QString());
    const auto restored = runToEnd(restoreLine(*f.state->makeClient(), f.state->journal(), written)).value;
    QVERIFY(restored);
    QCOMPARE(restored->outcome, Outcome::updated);
    // The whole state is compared: the readers are set back to acme/app alone, so acme/api loses
    // the access it was given back just above. The restore replaces the list and does not add to
    // it.
    QCOMPARE(f.server.organizationVariable("acme", "DEPLOY"),
             std::optional(test::OrganizationSecretState{"viejo", "selected", {"acme/app"}}));
}

// Stops a run halfway and holds each journal line against the server: a line marked failed must
// have left no secret there, and one marked created must have.
void TestJournalRuns::stoppedRunTellsTheTruth()
{
    JournalFixture f;
    QStringList repositories;
    for (int i = 0; i < 6; ++i) {
        repositories << QStringLiteral("acme/r%1").arg(i);
        f.server.addRepository(repositories.last().toStdString());
    }
    // Slows every answer down so that the run is still busy when stop() is called.
    f.server.setLatency(std::chrono::milliseconds(250));
    SecretSet set;
    set.name = QStringLiteral("Parada");
    set.repositories = repositories;
    // Two secrets on six repositories give the 12 lines counted below, whether they were written
    // or stopped.
    set.secrets = {SecretItem{QUuid::createUuid(), QStringLiteral("A"), QStringLiteral("1")},
                   SecretItem{QUuid::createUuid(), QStringLiteral("B"), QStringLiteral("2")}};
    f.state->setSecretSets({set});

    const auto running = test::startTask(f.state->uploadEngine().start(set.id));
    // Waits until a write has reached the server, so the stop falls inside the run and not before
    // it.
    QTRY_VERIFY(!f.server.requests("PUT", "/repos/*").empty());
    f.state->uploadEngine().stop();
    // stop() only asks; the task has to end before its lines are complete.
    QVERIFY(test::finish(running));

    // Every line of the run is in the journal as the progress sheet shows it.
    const JournalRun run = f.state->journal().runs().at(0);
    QCOMPARE(run.lineCount, 12);
    QVERIFY(run.endedAt);
    int stopped = 0;
    for (const JournalLine &line : linesOf(f.state->journal(), run.id)) {
        const auto held = f.server.secretValue(line.repository.toStdString(), SecretDestination::Actions,
                                               line.name.toStdString());
        if (line.outcome == Outcome::failed) {
            ++stopped;
            QCOMPARE(line.message, RateLimitPause::stoppedText);
            QVERIFY(!held);
        } else {
            QCOMPARE(line.outcome, Outcome::created);
            QVERIFY(held);
        }
    }
    // Without this the test would also pass if the stop came too late and every secret had been
    // written.
    QVERIFY(stopped > 0);
    // The count in the run's row must agree with its lines.
    QCOMPARE(run.failedCount, stopped);

    // The retry is a run of its own.
    QCOMPARE(runToEnd(f.state->uploadEngine().retryFailed()).failure(), QString());
    // The retry is the newest run, and with nothing stopping it, everything that had failed goes
    // through.
    const JournalRun retry = f.state->journal().runs().at(0);
    QVERIFY(retry.retry);
    QCOMPARE(retry.failedCount, 0);
}

// One apply run leaves a variable, a settings and a secret line. The first two are restored and
// checked on the server; the third must be refused.
void TestJournalRuns::restoreWritesThePreviousValue()
{
    JournalFixture f;
    f.server.addRepository("acme/api");
    f.server.setVariable("acme/api", "REGION", "eu-west-1");
    test::RepositorySettingsState settings;
    settings.allowRebaseMerge = true;
    // The preset allows squash merging and forbids rebase merging, the opposite of what is held
    // here, so the run changes two settings and the restore has two to bring back.
    settings.allowSquashMerge = false;
    settings.pullRequestCreationPolicy = "all";
    f.server.setSettings("acme/api", settings);
    SecretSet set = presetFor({QStringLiteral("acme/api")});
    f.state->setSecretSets({set});
    QCOMPARE(runToEnd(f.state->uploadEngine().start(set.id)).failure(), QString());
    // Shows that the run did change the setting; otherwise finding the old value after the restore
    // would prove nothing.
    QCOMPARE(f.server.settings("acme/api").allowSquashMerge, std::optional<bool>(true));

    // Taken before any restore, while the apply run is still the newest.
    const QList<JournalLine> lines = linesOf(f.state->journal(), f.state->journal().runs().at(0).id);
    Journal &journal = f.state->journal();
    GitHubClient client = *f.state->makeClient();

    // The variable.
    const JournalLine variable = *find(lines, QStringLiteral("acme/api"), What::variable);
    const auto restored = runToEnd(restoreLine(client, journal, variable)).value;
    QVERIFY(restored);
    QCOMPARE(restored->outcome, Outcome::updated);
    QCOMPARE(restored->message, QString());
    QCOMPARE(f.server.variables("acme/api").at("REGION"), std::string("eu-west-1"));
    const JournalRun run = journal.runs().at(0);
    QCOMPARE(run.kind, JournalRun::Kind::restore);
    // A restore comes from a line and not from a preset, so its run has no preset id.
    QVERIFY(!run.presetId);
    const QList<JournalLine> recorded = linesOf(journal, run.id);
    QCOMPARE(recorded.size(), 1);
    // Before and after have changed places compared with the line restored: eu-south-2 was current
    // and eu-west-1 is written back.
    QCOMPARE(recorded[0].before, std::optional<QString>(QStringLiteral("eu-south-2")));
    QCOMPARE(recorded[0].after, std::optional<QString>(QStringLiteral("eu-west-1")));
    QCOMPARE(restoreRefusal(recorded[0]), QString()); // a restore can be undone in turn

    // The settings: exactly the ones the run changed go back, the rest stay.
    const JournalLine setting = *find(lines, QStringLiteral("acme/api"), What::pullRequestSettings);
    QCOMPARE(setting.before,
             std::optional<QString>(QStringLiteral("Permitir squash merging: No · Permitir rebase merging: Sí")));
    test::RepositorySettingsState moved = f.server.settings("acme/api");
    moved.allowMergeCommit = false; // changed on GitHub since: not the run's to restore
    // A third setting is changed behind the run's back; the restore must leave it as found here.
    f.server.setSettings("acme/api", moved);
    const auto back = runToEnd(restoreLine(client, journal, setting)).value;
    QVERIFY(back);
    QCOMPARE(back->outcome, Outcome::updated);
    const test::RepositorySettingsState now = f.server.settings("acme/api");
    QCOMPARE(now.allowSquashMerge, std::optional<bool>(false));
    QCOMPARE(now.allowRebaseMerge, std::optional<bool>(true));
    // Still false: a restore that sent all the settings as the run had found them would have
    // undone this later change.
    QCOMPARE(now.allowMergeCommit, std::optional<bool>(false));

    // A secret cannot be restored and nothing is sent for it.
    const JournalLine secret = *find(lines, QStringLiteral("acme/api"), What::secret);
    QCOMPARE(restoreRefusal(secret), QStringLiteral("Los secretos no se pueden restaurar: su valor nunca se guarda."));
    QVERIFY(!restoreDescription(secret));
    // Both counts are taken beforehand, to show that a refused restore neither reaches the server
    // nor adds a run to the journal.
    const std::size_t requests = f.server.requestCount();
    const int runsBefore = int(journal.runs().size());
    const auto refused = runToEnd(restoreLine(client, journal, secret)).value;
    // The refusal comes back as a failed line with its reason, in the same form as a restore that
    // was tried, so callers handle both alike.
    QCOMPARE(refused->outcome, Outcome::failed);
    QCOMPARE(refused->message, restoreRefusal(secret));
    QCOMPARE(f.server.requestCount(), requests);
    QCOMPARE(int(journal.runs().size()), runsBefore);
}

void TestJournalRuns::securityAndEnvironmentValues()
{
    JournalFixture f;
    f.server.addRepository("acme/app");
    // The environment exists but waits for nothing, so its before text can say 0 minutes where the
    // preset asks for 5.
    f.server.addEnvironment("acme/app", "production");
    SecretSet set;
    set.name = QStringLiteral("Seguridad");
    set.repositories = {QStringLiteral("acme/app")};
    SecuritySettings security;
    security.dependabotAlerts = true;
    set.security = security;
    set.environments = EnvironmentsSettings{{DeploymentEnvironment{QStringLiteral("production"), {}, false, 5, {}}}};
    set.pages = PagesSettings{PagesBuildType::workflow, QString(), QStringLiteral("/"), std::nullopt};
    f.state->setSecretSets({set});
    QCOMPARE(runToEnd(f.state->uploadEngine().start(set.id)).failure(), QString());
    QVERIFY(f.server.security("acme/app").dependabotAlerts);

    const QList<JournalLine> lines = linesOf(f.state->journal(), f.state->journal().runs().at(0).id);
    // One line each for the security settings, the environment and Pages; the preset has no
    // secrets or variables.
    QCOMPARE(lines.size(), 3);
    const JournalLine *pages = find(lines, QStringLiteral("acme/app"), What::pages);
    QVERIFY(pages);
    QVERIFY(!pages->before); // there was no site
    QVERIFY(pages->after);
    // Again: the site publishes as asked, nothing is written or recorded.
    QCOMPARE(runToEnd(f.state->uploadEngine().start(set.id)).failure(), QString());
    // A run with nothing to write still gets its row, with no lines. The list held above is the
    // first run's and is not touched by this one.
    QCOMPARE(f.state->journal().runs().at(0).lineCount, 0);
    // Counts both runs: the first made the site without a PUT, and the second had nothing to
    // update.
    QCOMPARE(f.server.requests("PUT", "/repos/acme/app/pages").size(), size_t(0));
    const JournalLine *environment = find(lines, QStringLiteral("acme/app"), What::environment);
    QVERIFY(environment);
    QVERIFY2(environment->before && environment->before->contains(QStringLiteral("espera: 0 minutos")),
             qPrintable(environment->before.value_or(QString())));
    QVERIFY2(environment->after && environment->after->contains(QStringLiteral("espera: 5 minutos")),
             qPrintable(environment->after.value_or(QString())));

    const JournalLine *alerts = find(lines, QStringLiteral("acme/app"), What::security);
    QVERIFY(alerts);
    QCOMPARE(alerts->outcome, Outcome::updated);
    // The two pointers are checked first, since the texts are compared through them; equal texts
    // would mean a line that shows no change.
    QVERIFY(alerts->before && alerts->after && *alerts->before != *alerts->after);
    QCOMPARE(restoreRefusal(*alerts), QString());
    const auto back = runToEnd(restoreLine(*f.state->makeClient(), f.state->journal(), *alerts)).value;
    QVERIFY(back);
    QCOMPARE(back->outcome, Outcome::updated);
    QVERIFY(!f.server.security("acme/app").dependabotAlerts);
    // The restore describes the state it left in the very words the first run used for the state
    // it had found.
    QCOMPARE(back->after, alerts->before);

    // The environment's rules go back as they were.
    QCOMPARE(restoreRefusal(*environment), QString());
    const auto rules = runToEnd(restoreLine(*f.state->makeClient(), f.state->journal(), *environment)).value;
    QVERIFY(rules);
    QCOMPARE(rules->outcome, Outcome::updated);
    // Asks the server again instead of trusting the restore's own line.
    const auto now = runToEnd(EnvironmentsSection::readCurrent(*f.state->makeClient(), QStringLiteral("acme/app"),
                                                               QStringLiteral("production")))
                             .value;
    // Two optionals, the task's result and the environment inside it; both must be there before
    // the next line reads through them.
    QVERIFY(now && *now);
    QCOMPARE((*now)->state.waitTimer, 0);
}

// Two ways to make writes fail on a connection that stays open, each with the word its alert must
// contain. Neither needs a disk that is really full.
void TestJournalRuns::runGoesOnWhenTheFileCannotBeWritten_data()
{
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("alert");
    QTest::newRow("locked by another program") << true << QStringLiteral("bloqueado");
    QTest::newRow("no space left") << false << QStringLiteral("espacio");
}

// The journal is only a witness: the run must reach all eight repositories although its lines
// cannot be written, and the alert must name the run. What is left in the file depends on the
// cause.
void TestJournalRuns::runGoesOnWhenTheFileCannotBeWritten()
{
    QFETCH(bool, locked);
    QFETCH(QString, alert);

    JournalFixture f;
    QStringList repositories;
    for (int i = 0; i < 8; ++i) {
        repositories << QStringLiteral("acme/r%1").arg(i);
        f.server.addRepository(repositories.last().toStdString());
    }
    SecretSet set = presetFor(repositories);
    set.name = QStringLiteral("Lleno");
    f.state->setSecretSets({set});
    Journal &journal = f.state->journal();
    // Attached before the run, because the failures are signalled while it goes on.
    QSignalSpy problem(&journal, &Journal::problemChanged);

    const QString other = QStringLiteral("holder");
    {
        // The handle lives only in this block; later uses fetch it by name, so none is left over
        // when the connection is removed at the end.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), other);
        db.setDatabaseName(f.path);
        QVERIFY(db.open());
    }
    if (locked) {
        // The transaction belongs to the connection and not to this short-lived query, so the lock
        // holds until the ROLLBACK further down.
        QSqlQuery(QSqlDatabase::database(other)).exec(QStringLiteral("BEGIN EXCLUSIVE"));
    } else {
        // No page beyond those the file has: the first line that needs one fails.
        QSqlDatabase db = journalConnection(f.path);
        QVERIFY(db.isValid());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("PRAGMA page_count")) && query.next());
        const int pages = query.value(0).toInt();
        // The limit applies only to the connection that sets it, which is why it has to be the
        // journal's own. A file of 12 pages gets a limit of 12: what fits in them is still
        // written, and the first write that needs a 13th fails.
        QVERIFY(query.exec(QStringLiteral("PRAGMA max_page_count = ") + QString::number(pages)));
    }

    QCOMPARE(runToEnd(f.state->uploadEngine().start(set.id)).failure(), QString());
    // The run applied in full all the same.
    QVERIFY(f.state->uploadEngine().failedRepositories().isEmpty());
    for (const QString &repository : repositories)
        QCOMPARE(f.server.secretValue(repository.toStdString(), SecretDestination::Actions, "TOKEN"),
                 std::optional<std::string>(secretValue));

    QVERIFY(problem.size() >= 1);
    QVERIFY2(journal.problem().contains(alert), qPrintable(journal.problem()));
    // Many lines were lost, but they are all of one run, so there is one entry.
    QCOMPARE(journal.unrecordedRuns().size(), 1);
    // An entry starts with the preset's name in quotes, followed by a comma.
    QVERIFY2(journal.unrecordedRuns()[0].startsWith(QStringLiteral("«Lleno», ")),
             qPrintable(journal.unrecordedRuns()[0]));
    QVERIFY2(journal.problem().contains(journal.unrecordedRuns()[0]), qPrintable(journal.problem()));

    if (locked) {
        // The lock is given up before the journal is read, so the empty list below is the file's
        // real content.
        QSqlQuery(QSqlDatabase::database(other)).exec(QStringLiteral("ROLLBACK"));
        QVERIFY(journal.runs().isEmpty()); // its row could not be written
    } else {
        // The file still takes a flag: the run's row says it is incomplete.
        const QList<JournalRun> runs = journal.runs();
        QCOMPARE(runs.size(), 1);
        QVERIFY(runs[0].incomplete);
        // 24 would be all of them, three lines for each of eight repositories; fewer shows that
        // some were lost.
        QVERIFY(runs[0].lineCount < 24);
    }
    // Closed and removed so that the next row can add a connection under the same name.
    QSqlDatabase::database(other).close();
    QSqlDatabase::removeDatabase(other);
}

void TestJournalRuns::damagedFileIsSetAside_data()
{
    QTest::addColumn<bool>("wholeFile"); // false: one page inside a good file
    QTest::newRow("not a database") << true;
    QTest::newRow("a damaged page") << false;
}

// Damage can show at two moments: a file that is no database fails on opening, while one bad page
// stays hidden until something reads it. Either way the journal must put the file aside untouched
// and go on with a new one.
void TestJournalRuns::damagedFileIsSetAside()
{
    QFETCH(bool, wholeFile);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    QByteArray damaged;
    if (wholeFile) {
        // These bytes lack the header every SQLite file starts with.
        damaged = QByteArray(8192, 'x');
    } else {
        // The block closes the journal before the file is altered. Its 400 lines of 200 letters
        // come to at least 80,000 bytes, well past the 24,576 at which the damage below ends.
        Journal journal;
        QVERIFY(journal.open(path));
        const qint64 run = journal.beginRun(JournalRun{});
        JournalLine line;
        line.repository = QStringLiteral("acme/app");
        line.name = QStringLiteral("REGION");
        line.before = QString(200, u'a');
        for (int i = 0; i < 400; ++i)
            journal.record(run, line);
        journal.endRun(run);
    }
    if (!wholeFile) {
        // Fold the WAL into the file, then break a page of the lines.
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fold"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            // Moves every page into the main file and empties the WAL. A good copy of a page left
            // in the WAL would be read instead of the damaged one.
            QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fold"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        damaged = file.readAll();
        // Bytes 12,288 to 24,575, which are the fourth to sixth pages at 4096 bytes a page. The
        // first page, with the header, stays whole, so the file can still pass for a database when
        // opened.
        for (qsizetype i = 4096 * 3; i < 4096 * 6 && i < damaged.size(); ++i)
            damaged[i] = char(0xA5);
        // readAll() left the position at the end; without going back, the damaged copy would be
        // appended after the good one.
        file.seek(0);
        file.write(damaged);
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }

    // The application starts with it.
    AppFixture app;
    auto state = app.newState();
    Journal &journal = state->journal();
    journal.open(path);
    if (!wholeFile)
        static_cast<void>(journal.lineIds(
                JournalFilter{{}, {}, {}, QStringLiteral("zzz")})); // the damage shows once the lines are read
    QVERIFY2(journal.problem().startsWith(QStringLiteral("El historial estaba dañado: se ha guardado aparte en ")),
             qPrintable(journal.problem()));
    // The alert is about the old file; the journal itself is already working on a new one.
    QVERIFY(journal.isOpen());

    // Kept beside it, byte for byte, where the alert says.
    QStringList aside;
    // The name set aside ends in something that varies, so it is found by pattern.
    QDirIterator it(dir.path(), {QStringLiteral("journal.sqlite.dañado-*")}, QDir::Files);
    while (it.hasNext()) {
        const QString name = it.next();
        // A WAL or shared memory file may have been moved along with it; only the database itself
        // is counted.
        if (!name.endsWith(QStringLiteral("-wal")) && !name.endsWith(QStringLiteral("-shm")))
            aside << name;
    }
    QCOMPARE(aside.size(), 1);
    QVERIFY(journal.problem().contains(aside[0]));
    QFile kept(aside[0]);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // Compared with the bytes kept in memory, so a repair or a partial copy would be noticed.
    QCOMPARE(kept.readAll(), damaged);

    // A new file records at once.
    const qint64 run = journal.beginRun(JournalRun{});
    QVERIFY(run > 0);
    // Just the run begun here: nothing from the damaged file is carried over, not even the run it
    // held.
    QCOMPARE(journal.runs().size(), 1);
}

// SIGKILL cannot be caught, so the helper has no chance to close or flush anything. What it had
// printed must be in the file all the same.
void TestJournalRuns::killedProcessKeepsEveryAnsweredLine()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    QProcess helper;
    // The helper's path comes from the build as a string literal, which QStringLiteral needs.
    helper.setProgram(QStringLiteral(TALVORA_JOURNAL_KILL_HELPER));
    helper.setArguments({path});
    // Its errors go straight to the test's own output, leaving standard output to the lines that
    // are counted.
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start();
    QVERIFY(helper.waitForStarted());

    // Each line the helper prints was recorded before it printed it.
    QStringList printed;
    // Twenty seconds at most, so a helper that prints nothing makes the test fail and not hang.
    QDeadlineTimer deadline(20000);
    while (printed.size() < 25 && !deadline.hasExpired() && helper.state() == QProcess::Running) {
        // Waits in short steps, so the deadline and the helper's state are looked at again even
        // when no output comes.
        helper.waitForReadyRead(100);
        while (helper.canReadLine())
            printed << QString::fromUtf8(helper.readLine()).trimmed();
    }
    QVERIFY2(printed.size() >= 25, qPrintable(printed.join(u'\n')));
    ::kill(pid_t(helper.processId()), SIGKILL);
    QVERIFY(helper.waitForFinished());
    // Lines that were already in the pipe when the kill came count as well: having been printed,
    // they had been recorded. A last line cut short has no line end and is not taken.
    while (helper.canReadLine())
        printed << QString::fromUtf8(helper.readLine()).trimmed();
    // An empty line names no record and could match nothing stored.
    printed.removeAll(QString());

    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("after-kill"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        // Opening the file makes SQLite recover what the WAL holds; the check then answers with a
        // single row, "ok", if the structure is sound.
        QVERIFY(query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("ok"));
        QSet<QString> stored;
        QVERIFY(query.exec(QStringLiteral("SELECT repository, name, outcome FROM lines")));
        // Puts each row into the form the helper prints, "repository name outcome", with the
        // outcome as its stored number.
        while (query.next())
            stored.insert(query.value(0).toString() + u' ' + query.value(1).toString() + u' '
                          + query.value(2).toString());
        // Checked in one direction only: the file may hold a line more than was printed, since the
        // kill can fall between recording a line and printing it.
        for (const QString &line : std::as_const(printed))
            QVERIFY2(stored.contains(line), qPrintable(line));
        // The run died in the middle: it has no end.
        QVERIFY(query.exec(QStringLiteral("SELECT ended_at FROM runs")) && query.next());
        // A NULL end is how a run that was cut off differs from one that finished.
        QVERIFY(query.isNull(0));
        db.close();
    }
    // Done outside the block, once the handle and the query in it are gone; Qt warns about a
    // connection removed while still in use.
    QSqlDatabase::removeDatabase(QStringLiteral("after-kill"));
}

// No GUI is needed, though the application's state and engine run inside this process.
QTEST_GUILESS_MAIN(TestJournalRuns)
#include "tst_journalruns.moc"
