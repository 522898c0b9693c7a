// The security section against the test server: each switch read first and
// written only when it differs, in the order GitHub needs; what GitHub keeps
// on, does not offer, or refuses for want of admin rights, one line each.

#include "app/appstate.h"
#include "app/sections/security/securitysection.h"
#include "github/githuberror.h"
#include "support/appfixture.h"
#include "support/taskrun.h"

#include <QDeadlineTimer>
#include <QtTest>

#include <functional>

using namespace talvora;
using namespace talvora::testing;
using test::runToEnd;
using Kind = UploadResult::Status::Kind;
using State = PreviewLine::State;
using Switch = SecuritySection::Switch;

namespace {

// apply() counts requests under the literal path "/repos/acme/app", so another name here needs the
// same change there, or the read counts would come out as 0.
const QString repository = QStringLiteral("acme/app");

// A line as the run ends it: name, outcome and the reason under it.
using Line = std::tuple<QString, Kind, QString>;
using Lines = QList<Line>;

// The message defaults to empty and is compared like the other two parts, so an expected line
// written without a reason also asserts that the run gave none.
Line line(Switch which, Kind kind, const QString &message = {})
{
    return {SecuritySection::switchName(which), kind, message};
}

// Fills in nothing but security settings. The tests compare a repository's whole result list, so a
// secret or variable added here would put extra lines into the expected lists.
SecretSet presetFor(const QStringList &repositories, const SecuritySettings &security)
{
    SecretSet set;
    set.name = QStringLiteral("Seguridad");
    set.repositories = repositories;
    set.security = security;
    return set;
}

// Admin rights are the default; a test that wants a token without them has to say so, as
// options(true, false) does.
test::RepositoryOptions options(bool isPrivate, bool admin = true)
{
    test::RepositoryOptions made;
    made.isPrivate = isPrivate;
    made.admin = admin;
    return made;
}

// Starts from default settings, which leave the switches unset, and an unset switch gets no line.
// A preset that sets just dependabotSecurityUpdates therefore expects a single result.
SecuritySettings settingsWith(const std::function<void(SecuritySettings &)> &set)
{
    SecuritySettings settings;
    set(settings);
    return settings;
}

// Filled by position, so the member order of SecuritySettings matters: the first five values are
// alike, and a swap among those members would still compile. For the last three, "on" means the
// strict choice: a read-only token, no approvals by workflows, local actions only.
SecuritySettings everythingOn()
{
    return SecuritySettings{true, true, true, true, true, WorkflowPermission::read, false, AllowedActions::localOnly};
}

// Keeps the order of the results, so comparing with an expected list also checks the order in
// which the switches are reported.
Lines linesOf(const RepositoryUpload &upload)
{
    Lines lines;
    for (const UploadResult &result : upload.results)
        lines.append({result.name, result.status.kind, result.status.message});
    return lines;
}

// The preview is read asynchronously, so events are pumped here until the engine says it has
// finished. The 60 second limit turns a read that hangs into a failed check instead of a test that
// does not end.
void read(AppState &state, const QUuid &id)
{
    state.previewEngine().start(id);
    const QDeadlineTimer deadline(60000);
    while (state.previewEngine().isReading() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    QVERIFY(!state.previewEngine().isReading());
}

// Built with the same function that words the expected failures elsewhere, so the rows check that
// the status and message get through, not the wording. It is computed during static
// initialization, before main() runs.
const QString noAdminText = GitHubError::describe(403, QStringLiteral("Must have admin rights to Repository."));

// One row of apply(). The rows fill it by position, so a new member belongs at the end, with a
// default, unless the rows are changed along with it.
struct Case
{
    bool isPrivate = true;
    bool admin = true;
    // Adjusts the server's state before the run; left empty, the repository stays as the test
    // server creates it.
    std::function<void(test::SecurityState &)> before;
    SecuritySettings wanted;
    Lines lines;
    std::function<void(test::SecurityState &)> after; // applied to the state before
    // Attempts count, refused ones included: "updates without alerts" expects 1 although the
    // server's state does not change.
    size_t writes = 0;
    size_t reads = 0; // GETs of the repository's routes
};

} // namespace

// Qt Test keeps column values in the meta-type system, which has to know the type. The macro
// specializes a Qt template and so stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Case)

class TestSecuritySection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void apply_data();
    void apply();
    void refusedWriteShowsGitHubsReason();
    void secondRunWritesNothingAndOrderHolds();
    void previewShowsEachState();
};

// Qt Test pairs this with apply() by the _data suffix and runs apply() once for each row added
// here.
void TestSecuritySection::apply_data()
{
    QTest::addColumn<Case>("c");
    // On a private repository, secret scanning and private reporting each depend on one of these
    // flags. Without them the lines end as unavailable, as the row "private without advanced
    // security" shows.
    const auto withAdvancedSecurity = [](test::SecurityState &s) {
        s.advancedSecurity = true;
        s.privateReportingOffered = true;
    };

    // Eight switches take six reads, because the two scanning switches share the GET of the
    // repository and the two workflow switches share another: 8 - 2 = 6. Writes share less:
    // scanning and push protection go out as separate PATCH requests, so there are 8 - 1 = 7.
    QTest::newRow("everything on, from off")
            << Case{true,
                    true,
                    withAdvancedSecurity,
                    everythingOn(),
                    {line(Switch::dependabotAlerts, Kind::updated), line(Switch::securityUpdates, Kind::updated),
                     line(Switch::secretScanning, Kind::updated), line(Switch::pushProtection, Kind::updated),
                     line(Switch::privateReporting, Kind::updated), line(Switch::workflowPermission, Kind::updated),
                     line(Switch::workflowsApprove, Kind::updated), line(Switch::allowedActions, Kind::updated)},
                    [](test::SecurityState &s) {
                        // Names every switch the run is to change, since apply() compares the
                        // complete state afterwards. The approval flag ends as false and its line
                        // says updated, so the fresh repository must start with it true.
                        s.dependabotAlerts = s.securityUpdates = s.secretScanning = s.pushProtection = true;
                        s.privateReporting = true;
                        s.defaultWorkflowPermissions = "read";
                        s.canApprovePullRequestReviews = false;
                        s.allowedActions = "local_only";
                    },
                    7, // the two workflow switches share one PUT
                    6};

    // Off only where the preset says off; what it leaves as is stays on and is not read.
    QTest::newRow("one switch off, the rest left on")
            << Case{true,
                    true,
                    [&](test::SecurityState &s) {
                        withAdvancedSecurity(s);
                        // These start on so that a stray write would show: apply() compares the
                        // whole state, and nothing but the security updates may differ from it at
                        // the end.
                        s.dependabotAlerts = s.securityUpdates = s.secretScanning = s.pushProtection = true;
                        s.privateReporting = true;
                    },
                    settingsWith([](SecuritySettings &s) { s.dependabotSecurityUpdates = false; }),
                    {line(Switch::securityUpdates, Kind::updated)},
                    [](test::SecurityState &s) { s.securityUpdates = false; },
                    1,
                    1};

    // There is no setup, so this row rests on the test server's defaults: alerts off, a write
    // token, approvals allowed, all actions allowed. Four lines come from three reads, as the two
    // workflow switches share one.
    QTest::newRow("already as wanted") << Case{
            true,
            true,
            {},
            settingsWith([](SecuritySettings &s) {
                // A wanted false is not the same as an unset switch: it is read and gets an
                // unchanged line, where an unset one would get no line.
                s.dependabotAlerts = false;
                s.workflowPermission = WorkflowPermission::write;
                s.workflowsCanApprovePullRequests = true;
                s.allowedActions = AllowedActions::all;
            }),
            {line(Switch::dependabotAlerts, Kind::unchanged), line(Switch::workflowPermission, Kind::unchanged),
             line(Switch::workflowsApprove, Kind::unchanged), line(Switch::allowedActions, Kind::unchanged)},
            {},
            0,
            3};

    // The outcome does not hang on the wanted value: one switch is wanted off, the other on, and
    // both end as alwaysOn. The single read of the repository settles both, so no write is tried.
    QTest::newRow("public: scanning kept on")
            << Case{false,
                    true,
                    {},
                    settingsWith([](SecuritySettings &s) {
                        s.secretScanning = false;
                        s.secretScanningPushProtection = true;
                    }),
                    {line(Switch::secretScanning, Kind::alwaysOn), line(Switch::pushProtection, Kind::alwaysOn)},
                    {},
                    0,
                    1};

    // GitHub keeps it on though the read said otherwise: its refusal is the truth.
    QTest::newRow("public: refused off") << Case{
            false,
            true,
            [](test::SecurityState &s) { s.pushProtection = false; },
            settingsWith([](SecuritySettings &s) { s.secretScanningPushProtection = false; }),
            {line(Switch::pushProtection, Kind::unchanged)},
            {},
            0,
            1};

    // Both reasons are known from the reads, so the lines end as unavailable without a write being
    // tried. Contrast refusedWriteShowsGitHubsReason(), where only the write reveals it.
    QTest::newRow("private without advanced security")
            << Case{true,
                    true,
                    {},
                    settingsWith([](SecuritySettings &s) {
                        s.secretScanning = true;
                        s.privateVulnerabilityReporting = true;
                    }),
                    {line(Switch::secretScanning, Kind::unavailable, SecuritySection::advancedSecurityOffText),
                     line(Switch::privateReporting, Kind::unavailable, SecuritySection::reportingNotOfferedText)},
                    {},
                    0,
                    2};

    // Alerts have a route of their own and are still switched on when the repository offers no
    // security analysis. The two scanning switches then carry a different reason from the one for
    // missing advanced security.
    QTest::newRow("no security and analysis")
            << Case{true,
                    true,
                    [](test::SecurityState &s) { s.analysisOffered = false; },
                    settingsWith([](SecuritySettings &s) {
                        s.dependabotAlerts = true;
                        s.secretScanning = true;
                        s.secretScanningPushProtection = true;
                    }),
                    {line(Switch::dependabotAlerts, Kind::updated),
                     line(Switch::secretScanning, Kind::unavailable, SecuritySection::notOfferedText),
                     line(Switch::pushProtection, Kind::unavailable, SecuritySection::notOfferedText)},
                    [](test::SecurityState &s) { s.dependabotAlerts = true; },
                    1,
                    2};

    // Each switch fails on its own line with the usual text; none is written.
    QTest::newRow("no admin right") << Case{
            true,
            false,
            {},
            settingsWith([](SecuritySettings &s) {
                // Alerts and the workflow permission already fail at their GET, while secret
                // scanning gets as far as its PATCH. That makes three reads and one write for
                // three failed lines.
                s.dependabotAlerts = true;
                s.secretScanning = true;
                s.workflowPermission = WorkflowPermission::read;
            }),
            {line(Switch::dependabotAlerts, Kind::failed, noAdminText),
             line(Switch::secretScanning, Kind::failed, noAdminText),
             line(Switch::workflowPermission, Kind::failed, noAdminText)},
            {},
            1, // secret scanning is not shown without the right: the write is what tells
            3};

    // The read does not show the policy, so the write is tried and refused. The refusal ends as
    // unavailable, not failed, with the server's own sentence as the reason, and the attempt
    // counts as one write.
    QTest::newRow("organization policy holds the actions") << Case{
            true,
            true,
            [](test::SecurityState &s) { s.actionsPolicyConflict = "Actions policy is set by the organization."; },
            settingsWith([](SecuritySettings &s) { s.allowedActions = AllowedActions::localOnly; }),
            {line(Switch::allowedActions, Kind::unavailable,
                  QStringLiteral("Actions policy is set by the organization."))},
            {},
            1,
            1};

    // The preset wants all actions, which is what a fresh repository already has, yet the line is
    // not unchanged: Actions being disabled takes precedence, and the read alone tells it.
    QTest::newRow("actions switched off")
            << Case{true,
                    true,
                    [](test::SecurityState &s) { s.actionsEnabled = false; },
                    settingsWith([](SecuritySettings &s) { s.allowedActions = AllowedActions::all; }),
                    {line(Switch::allowedActions, Kind::unavailable, SecuritySection::actionsDisabledText)},
                    {},
                    0,
                    1};

    // Security updates need the alerts, which this preset leaves off.
    QTest::newRow("updates without alerts") << Case{
            true,
            true,
            {},
            settingsWith([](SecuritySettings &s) { s.dependabotSecurityUpdates = true; }),
            {line(Switch::securityUpdates, Kind::failed,
                  GitHubError::describe(
                          422,
                          QStringLiteral("Dependabot alerts must be enabled to enable Dependabot security updates.")))},
            {},
            1,
            1};
}

// Seeds one repository, runs the preset and checks four things: the lines, the server's final
// state, the number of writes and the number of reads.
void TestSecuritySection::apply()
{
    QFETCH(Case, c);
    AppFixture f;
    f.server.addRepository(repository.toStdString(), options(c.isPrivate, c.admin));
    // This copy serves twice: first as the seed sent to the server, later, with the row's after
    // applied, as the state expected at the end. A row without an after thus demands that nothing
    // changed.
    test::SecurityState state = f.server.security(repository.toStdString());
    if (c.before)
        c.before(state);
    // Must reach the server before the run starts, since the engine decides from its reads which
    // switches to write.
    f.server.setSecurity(repository.toStdString(), state);
    auto app = f.connectedState();
    const SecretSet set = presetFor({repository}, c.wanted);
    app->setSecretSets({set});

    // Holds for the rows with failed lines too: a refused switch is reported on its line and does
    // not make the run itself fail.
    QCOMPARE(runToEnd(app->uploadEngine().start(set.id)).failure(), QString());

    QCOMPARE(linesOf(app->uploadEngine().uploads().first()), c.lines);
    if (c.after)
        c.after(state);
    QCOMPARE(f.server.security(repository.toStdString()), state);
    QCOMPARE(f.server.securityWriteCount(), c.writes);
    // Two patterns are added up because the first needs a slash after the name and so misses the
    // GET of the repository itself, which carries the scanning switches.
    QCOMPARE(f.server.requests("GET", "/repos/acme/app/*").size() + f.server.requests("GET", "/repos/acme/app").size(),
             c.reads);
}

void TestSecuritySection::refusedWriteShowsGitHubsReason()
{
    // What the read could not foresee: GitHub's refusal is the line's reason, and the
    // repository's other lines go on.
    AppFixture f;
    f.server.addRepository("acme/app", options(true));
    test::SecurityState state = f.server.security("acme/app");
    // Makes the read report scanning as possible. Without it the line would end as unavailable
    // before any PATCH, and the injected answer would not be reached.
    state.advancedSecurity = true;
    f.server.setSecurity("acme/app", state);
    // The two raw strings join into one JSON body, of which only the message is expected in the
    // line. A 422 here ends as unavailable, while the 422 for updates without alerts ends as
    // failed.
    f.server.injectStatus("PATCH", "/repos/acme/app", 422,
                          R"({"message":"Secret scanning is not available for this repository.")"
                          R"(,"documentation_url":"https://docs.github.com/rest"})");
    auto app = f.connectedState();
    const SecretSet set = presetFor({QStringLiteral("acme/app")}, settingsWith([](SecuritySettings &s) {
                                        s.secretScanning = true;
                                        // Handled after secret scanning, so its updated line
                                        // proves that the run went on past the refusal.
                                        s.allowedActions = AllowedActions::localOnly;
                                    }));
    app->setSecretSets({set});

    QCOMPARE(runToEnd(app->uploadEngine().start(set.id)).failure(), QString());
    QCOMPARE(linesOf(app->uploadEngine().uploads().first()),
             (Lines{line(Switch::secretScanning, Kind::unavailable,
                         QStringLiteral("Secret scanning is not available for this repository.")),
                    line(Switch::allowedActions, Kind::updated)}));
    QCOMPARE(f.server.security("acme/app").allowedActions, std::string("local_only"));
}

// Runs the same preset twice on a private and a public repository: the first run checks the order
// of the writes, the second that a state already as wanted is left alone.
void TestSecuritySection::secondRunWritesNothingAndOrderHolds()
{
    AppFixture f;
    f.server.addRepository("acme/app", options(true));
    f.server.addRepository("acme/site", options(false));
    for (const char *name : {"acme/app", "acme/site"}) {
        test::SecurityState state = f.server.security(name);
        // With both flags on, the private repository can take all eight switches, so the order
        // below covers the full set of writes.
        state.advancedSecurity = state.privateReportingOffered = true;
        f.server.setSecurity(name, state);
    }
    auto app = f.connectedState();
    const SecretSet set = presetFor({QStringLiteral("acme/app"), QStringLiteral("acme/site")}, everythingOn());
    app->setSecretSets({set});

    QCOMPARE(runToEnd(app->uploadEngine().start(set.id)).failure(), QString());
    // Alerts before their updates, secret scanning before its push protection.
    QStringList order;
    // Requests come in the order they arrived. Reads and the other repository are skipped; rfind
    // with position 0 is a "starts with" test.
    for (const test::RecordedRequest &request : f.server.requests()) {
        if (request.method == "GET" || request.rawPath.rfind("/repos/acme/app", 0) != 0)
            continue;
        const std::string body = request.body;
        // 15 is the length of "/repos/acme/app", so a PATCH of the repository itself leaves an
        // empty path and two spaces, as in "PATCH  scanning". Push protection is looked for first
        // because its key also contains "secret_scanning".
        order << QString::fromStdString(request.method + " " + request.rawPath.substr(15)
                                        + (body.find("push_protection") != std::string::npos           ? " push"
                                                   : body.find("secret_scanning") != std::string::npos ? " scanning"
                                                                                                       : ""));
    }
    QCOMPARE(order,
             (QStringList{"PUT /vulnerability-alerts", "PUT /automated-security-fixes", "PATCH  scanning",
                          "PATCH  push", "PUT /private-vulnerability-reporting", "PUT /actions/permissions/workflow",
                          "PUT /actions/permissions"}));
    // The index follows the order of the repositories in the preset: 0 is acme/app, 1 is
    // acme/site.
    const auto kinds = [&](int index) {
        QList<Kind> found;
        for (const UploadResult &result : app->uploadEngine().uploads()[index].results)
            found.append(result.status.kind);
        return found;
    };
    // The public repository keeps its scanning on by itself.
    QCOMPARE(kinds(1),
             (QList<Kind>{Kind::updated, Kind::updated, Kind::alwaysOn, Kind::alwaysOn, Kind::updated, Kind::updated,
                          Kind::updated, Kind::updated}));

    // Forgets the first run's requests, so that the write count below covers the second run alone.
    f.server.clearRequests();
    QCOMPARE(runToEnd(app->uploadEngine().start(set.id)).failure(), QString());
    QCOMPARE(f.server.securityWriteCount(), size_t(0));
    QCOMPARE(kinds(0), QList<Kind>(8, Kind::unchanged));
    QCOMPARE(kinds(1),
             (QList<Kind>{Kind::unchanged, Kind::unchanged, Kind::alwaysOn, Kind::alwaysOn, Kind::unchanged,
                          Kind::unchanged, Kind::unchanged, Kind::unchanged}));
    // The estimate is the full cost for one repository, 6 reads and 7 writes as in the first row
    // of apply_data(). It does not drop although the run just made wrote nothing, and the
    // repository count comes from the argument, not from the preset.
    QCOMPARE(UploadEngine::estimatedRequests(set, 1), 6 + 7);
}

// Reads the preview of three repositories, private, public and without admin rights, to cover the
// states a security line can show here.
void TestSecuritySection::previewShowsEachState()
{
    AppFixture f;
    f.server.addRepository("acme/app", options(true));
    f.server.addRepository("acme/site", options(false));
    f.server.addRepository("acme/locked", options(true, false));
    test::SecurityState site = f.server.security("acme/site");
    site.dependabotAlerts = true;
    // Already as the preset wants, like the alerts above, so this repository gives unchanged lines
    // beside those that will change.
    site.defaultWorkflowPermissions = "read";
    f.server.setSecurity("acme/site", site);
    auto app = f.connectedState();
    SecuritySettings wanted;
    wanted.dependabotAlerts = true;
    wanted.secretScanning = true;
    wanted.privateVulnerabilityReporting = true;
    wanted.workflowPermission = WorkflowPermission::read;
    const SecretSet set =
            presetFor({QStringLiteral("acme/app"), QStringLiteral("acme/site"), QStringLiteral("acme/locked")}, wanted);
    app->setSecretSets({set});

    read(*app, set.id);
    const PresetPreview &preview = *app->previewEngine().preview();
    using Shown = std::tuple<QString, State, QString, QString, QString>;
    // Leaves out preview lines of other kinds, so the comparisons below depend on the security
    // section alone.
    const auto shown = [&](int index) {
        QList<Shown> lines;
        for (const PreviewLine &l : preview.repositories[index].lines) {
            if (l.kind == PreviewLine::Kind::securitySetting)
                lines.append({l.name, l.state, l.current, l.wanted, l.reason});
        }
        return lines;
    };
    const QString alerts = SecuritySection::switchName(Switch::dependabotAlerts);
    const QString scanning = SecuritySection::switchName(Switch::secretScanning);
    const QString reporting = SecuritySection::switchName(Switch::privateReporting);
    const QString token = SecuritySection::switchName(Switch::workflowPermission);
    // The expected words are spelled out as the interface shows them, so a change of wording there
    // has to be made here too.
    const QString on = QStringLiteral("Activado"), off = QStringLiteral("Desactivado");
    // Both unavailable lines differ in their current value: scanning is read as off, while
    // reporting that is not offered has no value to read and shows as unknown.
    QCOMPARE(
            shown(0),
            (QList<Shown>{
                    {alerts, State::willChange, off, on, {}},
                    {scanning, State::unavailable, off, on, SecuritySection::advancedSecurityOffText},
                    {reporting, State::unavailable, QStringLiteral("Desconocido"), on,
                     SecuritySection::reportingNotOfferedText},
                    {token, State::willChange, QStringLiteral("Lectura y escritura"), QStringLiteral("Lectura"), {}}}));
    QCOMPARE(shown(1),
             (QList<Shown>{{alerts, State::unchanged, on, on, {}},
                           {scanning, State::alwaysOn, on, on, {}},
                           {reporting, State::willChange, off, on, {}},
                           {token, State::unchanged, QStringLiteral("Lectura"), QStringLiteral("Lectura"), {}}}));
    // No admin right: each switch unreadable with the usual text, but secret scanning, which
    // GitHub leaves out of the repository for such a token; the repository itself is no error.
    QVERIFY(!preview.repositories[2].error);
    // With no value and no error to go by, scanning is announced as a change; the refusal would
    // come at the write, as in the row "no admin right".
    QCOMPARE(shown(2),
             (QList<Shown>{{alerts, State::unreadable, QStringLiteral("Desconocido"), on, noAdminText},
                           {scanning, State::willChange, QStringLiteral("Desconocido"), on, {}},
                           {reporting, State::unreadable, QStringLiteral("Desconocido"), on, noAdminText},
                           {token, State::unreadable, QStringLiteral("Desconocido"), QStringLiteral("Lectura"),
                            noAdminText}}));
    QCOMPARE(f.server.securityWriteCount(), size_t(0));

    // Only acme/app counts in both: acme/site has a read token and its alerts on, and acme/locked
    // could not be read. An unreadable switch is not counted as a problem found.
    const PreviewCounts counts = PreviewEngine::counts(preview);
    QCOMPARE(counts.writeToken, 1);
    QCOMPARE(counts.withoutDependabotAlerts, 1);
}

// Runs on a QCoreApplication, so no display is needed. The .moc include is required because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSecuritySection)
#include "tst_securitysection.moc"
