// Reading a preset against GitHub: every line state from what the test
// server holds, failures per repository, four repositories at a time, the
// confirmation counts and their freshness, and re-reads answered with 304.

#include "app/appstate.h"
#include "app/sections/environment/environmentsection.h"
#include "app/sections/secrets/secretssection.h"
#include "support/appfixture.h"
#include "model/secretnames.h"
#include "model/credentialstore.h"
#include "support/taskrun.h"

#include <QDeadlineTimer>
#include <QtTest>

using namespace talvora;
using namespace talvora::testing;
using test::SecretDestination;
using State = PreviewLine::State;
using Kind = PreviewLine::Kind;
using OptionalDate = std::optional<QDateTime>;
// The _data() functions use these as column types, and QTest::addColumn refuses a type whose
// metatype is not declared. The declarations stand outside the unnamed namespace and before the
// first addColumn.
Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(OptionalDate)
Q_DECLARE_METATYPE(talvora::SecretSet)

namespace {

// Now is whatever the test says.
class ManualClock final : public WaitClock
{
public:
    // Time stands still between calls, so a test can put the age of a preview exactly where it
    // wants it.
    [[nodiscard]] QDateTime now() const override { return current; }
    // A wait ends at once: the clock jumps by the whole duration and the coroutine returns without
    // suspending. Code that reads now() afterwards sees the time as passed, and the test does not
    // lose it.
    QCoro::Task<> sleepFor(std::chrono::milliseconds duration) override
    {
        current = current.addMSecs(duration.count());
        co_return;
    }
    // Starts at the real time and is public so that a test can push it forward by hand.
    QDateTime current = QDateTime::currentDateTimeUtc();
};

// Qt::ISODate leaves out the milliseconds, so 12:00:00.750 UTC becomes "...T12:00:00Z". The
// conversion to UTC comes first because the trailing Z is written for UTC dates only.
std::string iso(const QDateTime &date)
{
    return date.toUTC().toString(Qt::ISODate).toStdString();
}

// The text has to carry its zone, as in "2026-03-01T12:00:00Z". Without the Z it would be read as
// local time and the result would depend on the machine running the test.
QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

// Each call makes a new id, so two items with the same name are still two different secrets. That
// matters wherever writes are looked up by id. The value is fixed because the secret lines are
// judged by names and dates.
SecretItem secret(const QString &name)
{
    return SecretItem{QUuid::createUuid(), name, QStringLiteral("valor")};
}

// Runs a whole read to its end. A failed check here returns from this helper alone: the test is
// marked as failed, but its caller goes on with the next statement.
void read(AppState &state, const QUuid &id)
{
    QCOMPARE(test::runToEnd(state.previewEngine().start(id)).failure(), QString());
    QVERIFY(!state.previewEngine().isReading());
}

// The name has to match exactly, case included. The result refers to an element of the engine's
// preview, so take it again after each read. With no match there is nothing to refer to, and
// qFatal ends the program.
const RepositoryPreview &repositoryOf(AppState &state, const QString &name)
{
    for (const RepositoryPreview &r : state.previewEngine().preview()->repositories)
        if (r.repository == name)
            return r;
    qFatal("no such repository in the preview");
}

} // namespace

// Each test builds its own AppFixture, so no server content, stored preset or token passes from
// one to the next. The usual order is to fill the server, connect, store the presets with
// setSecretSets(), read one by its id and then inspect the preview. The presets must be stored
// before the read, because the engine is given nothing but the id.
class TestPreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyLineState();
    // Qt Test pairs this with the slot of the same name without _data and runs that slot once for
    // each row.
    void secretStateAroundTheLastRun_data();
    void secretStateAroundTheLastRun();
    void failuresStayWithTheirRepository();
    void ownWritesAfterAStopAndARetryAreNotDrift();
    void fourAtATimeAndOnlyReads();
    void confirmationCountsOnlyWhenFreshAndUnchanged();
    void aRunOnItsRepositoriesMakesThePreviewStale();
    void presetWithProblemsIsNotRead_data();
    void presetWithProblemsIsNotRead();
    void rereadIsAnsweredWith304AndCostsNoQuota();
};

void TestPreview::everyLineState()
{
    AppFixture f;
    f.server.addRepository("acme/api");
    // The date every secret below is measured against: KEPT was last updated three days before it
    // and TOUCHED two hours after it.
    const QDateTime lastSent = utc("2026-03-01T12:00:00Z");
    f.server.plantSecret("acme/api", SecretDestination::Actions, "KEPT", "2025-01-01T00:00:00Z",
                         iso(lastSent.addDays(-3)));
    f.server.plantSecret("acme/api", SecretDestination::Actions, "TOUCHED", "2025-01-01T00:00:00Z",
                         iso(lastSent.addSecs(2 * 3600)));
    f.server.plantSecret("acme/api", SecretDestination::Actions, "LEGACY_TOKEN", "2024-01-01T00:00:00Z",
                         "2024-01-01T00:00:00Z");
    // Two fields are set to differ from what the preset wants. The merge and squash options keep
    // their defaults and have to come out as unchanged.
    test::RepositorySettingsState current;
    current.allowRebaseMerge = false;
    current.pullRequestCreationPolicy = "all";
    f.server.setSettings("acme/api", current);
    auto state = f.connectedState();

    SecretSet set;
    set.name = QStringLiteral("API");
    set.repositories = {QStringLiteral("acme/api")};
    // The names are deliberately untidy. " kept " and "touched" have to find KEPT and TOUCHED on
    // the server, and the lines have to show the trimmed upper-case form.
    set.secrets = {secret(QStringLiteral(" kept ")), secret(QStringLiteral("touched")), secret(QStringLiteral("NEW"))};
    set.lastSentAt = lastSent;
    // The empty last field asks for nothing and gets no line, so these settings give four lines:
    // the policy and the three merge options.
    set.repositorySettings = RepositorySettings{PullRequestCreationPolicy::collaboratorsOnly, true, true, true, {}};
    set.pages = PagesSettings{PagesBuildType::legacy, QString(), QStringLiteral("/docs"), std::nullopt};
    state->setSecretSets({set});

    read(*state, set.id);
    const RepositoryPreview &api = repositoryOf(*state, QStringLiteral("acme/api"));
    QCOMPARE(api.error, std::nullopt);
    // Takes UTF-8 because the labels hold accented letters and a dash. The defaults stand for a
    // line without a date or texts, such as a secret still to be created.
    const auto line = [](Kind kind, const char *name, State s, std::optional<QDateTime> at = std::nullopt,
                         const char *was = "", const char *will = "") {
        return PreviewLine{kind, QString::fromUtf8(name), s, at, QString::fromUtf8(was), QString::fromUtf8(will)};
    };
    // The order is part of what is checked: the preset's secrets in their own order, then those
    // found only on GitHub, then the pull request settings and the Pages settings.
    const QList<PreviewLine> expected = {
            line(Kind::secret, "KEPT", State::willUpdate, lastSent.addDays(-3)),
            line(Kind::secret, "TOUCHED", State::changedOutside, lastSent.addSecs(2 * 3600)),
            line(Kind::secret, "NEW", State::willCreate),
            line(Kind::secret, "LEGACY_TOKEN", State::notInPreset, utc("2024-01-01T00:00:00Z")),
            line(Kind::pullRequestSetting, "Pueden crear pull requests", State::willChange, {}, "Todos los usuarios",
                 "Solo colaboradores"),
            line(Kind::pullRequestSetting, "Permitir merge commits", State::unchanged, {}, "Sí", "Sí"),
            line(Kind::pullRequestSetting, "Permitir squash merging", State::unchanged, {}, "Sí", "Sí"),
            line(Kind::pullRequestSetting, "Permitir rebase merging", State::willChange, {}, "No", "Sí"),
            line(Kind::pagesSetting, "Origen", State::willChange, {}, "Desactivado", "Desde una rama"),
            // An empty branch publishes from the default branch, as the apply run does.
            line(Kind::pagesSetting, "Rama", State::willChange, {}, "—", "main"),
            line(Kind::pagesSetting, "Carpeta", State::willChange, {}, "—", "/docs"),
    };
    // In the counts below a secret changed outside is counted twice. KEPT and TOUCHED make up the
    // two updates, since both will be written, and TOUCHED is also the one changed outside.
    // LEGACY_TOKEN is in none of the counts, as the run would leave it alone.
    QCOMPARE(api.lines, expected);
    // Seven setting lines read, five of them to change.
    QCOMPARE(PreviewEngine::counts(*state->previewEngine().preview()),
             (PreviewCounts{.repositories = 1,
                            .willCreate = 1,
                            .willUpdate = 2,
                            .changedOutside = 1,
                            .settingLines = 7,
                            .settingsToChange = 5}));
    // Names and dates only: nothing but GETs went out.
    for (const auto &request : f.server.requests())
        QCOMPARE(request.method, std::string("GET"));
}

// The rows pin down the date a secret is compared with. It is the last clean run, or Talvora's own
// later write to the same repository, and an update up to 60 seconds after it is not taken for
// someone else's change.
void TestPreview::secretStateAroundTheLastRun_data()
{
    // Each row below streams its cells in the order of these columns, while the test fetches them
    // by name.
    QTest::addColumn<OptionalDate>("lastSent");
    QTest::addColumn<OptionalDate>("writtenHere"); // Talvora's own write to this repository
    QTest::addColumn<OptionalDate>("writtenElsewhere"); // to another repository only
    QTest::addColumn<QDateTime>("updated");
    QTest::addColumn<State>("state");
    const QDateTime sent = utc("2026-03-01T12:00:00Z");
    const QDateTime later = sent.addSecs(3600);
    const OptionalDate none;
    // Updated five seconds before the run ended, so the run itself can have written it.
    QTest::newRow("before the run") << std::optional(sent) << none << none << sent.addSecs(-5) << State::willUpdate;
    // The limit belongs to the margin: an update at 12:01:00 against a run at 12:00:00 still
    // counts as ours.
    QTest::newRow("within the clock margin")
            << std::optional(sent) << none << none << sent.addSecs(60) << State::willUpdate;
    // One second further, at 12:01:01, it is someone else's change.
    QTest::newRow("past the margin") << std::optional(sent) << none << none << sent.addSecs(61)
                                     << State::changedOutside;
    // With neither a run nor a write there is no date to compare with, so nothing can be called
    // changed outside.
    QTest::newRow("never applied") << none << none << none << sent << State::willUpdate;
    // A later run that did not end cleanly (stopped, a failing line, a retry) wrote it.
    QTest::newRow("our own later write") << std::optional(sent) << std::optional(later) << none << later.addSecs(2)
                                         << State::willUpdate;
    // The margin is counted from our own write at 13:00:00, not from the run, so 13:01:01 is just
    // past it.
    QTest::newRow("changed after our own write")
            << std::optional(sent) << std::optional(later) << none << later.addSecs(61) << State::changedOutside;
    // A recorded write is enough for the comparison, even if the preset has no last run.
    QTest::newRow("our write, no clean run ever")
            << none << std::optional(later) << none << later.addSecs(61) << State::changedOutside;
    // The write went to acme/web and excuses nothing in acme/api. There the run at 12:00:00 is
    // what counts, and an update at 13:00:00 is an hour too late.
    QTest::newRow("written to another repository")
            << std::optional(sent) << none << std::optional(later) << later << State::changedOutside;
}

// Calls the section's function directly with one listed secret, so neither the server nor the
// engine takes part.
void TestPreview::secretStateAroundTheLastRun()
{
    QFETCH(OptionalDate, lastSent);
    QFETCH(OptionalDate, writtenHere);
    QFETCH(OptionalDate, writtenElsewhere);
    QFETCH(QDateTime, updated);
    QFETCH(State, state);
    SecretSet set;
    // The first two names are equal once upper-cased and the third is empty, yet a single line is
    // expected. The recorded writes below belong to the first item.
    set.secrets = {secret(QStringLiteral("api_key")), secret(QStringLiteral("API_KEY")), secret(QString())};
    set.lastSentAt = lastSent;
    // The key is made from "Acme/API" while the lines are asked for "acme/api", so the row also
    // checks that the case of a repository name does not hide a write.
    if (writtenHere)
        set.secretWrites.insert(secretWriteKey(set.secrets[0].id, QStringLiteral("Acme/API")), *writtenHere);
    // Same secret id as above, so the repository is all that tells the two writes apart.
    if (writtenElsewhere)
        set.secretWrites.insert(secretWriteKey(set.secrets[0].id, QStringLiteral("acme/web")), *writtenElsewhere);
    const QList<PreviewLine> lines = SecretsSection::previewLines(
            set, QStringLiteral("acme/api"), {SecretMetadata{QStringLiteral("API_KEY"), updated, updated}});
    // A duplicate name and an empty one give no line of their own.
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].state, state);
}

// Follows one preset through a stopped run, a retry and a change by someone else. After each step
// the preview has to tell Talvora's writes from the others, although the last clean run stays a
// day old until the retry.
void TestPreview::ownWritesAfterAStopAndARetryAreNotDrift()
{
    AppFixture f;
    f.server.addRepository("acme/api");
    // B is still on its way when the run is stopped; C is then never sent.
    f.server.injectDelay("PUT", "/repos/acme/api/actions/secrets/B", std::chrono::milliseconds(300), 1);
    auto state = f.connectedState();
    SecretSet set;
    set.repositories = {QStringLiteral("acme/api")};
    set.secrets = {secret(QStringLiteral("A")), secret(QStringLiteral("B")), secret(QStringLiteral("C"))};
    // Applied cleanly yesterday: every write of today is later than that run.
    set.lastSentAt = QDateTime::currentDateTimeUtc().addDays(-1);
    state->setSecretSets({set});
    // Reads again on every call, so each list shows what the server holds at that moment. The
    // states come in the order of the preset: A, B, C.
    const auto statesOf = [&] {
        read(*state, set.id);
        QList<State> states;
        for (const PreviewLine &line : repositoryOf(*state, QStringLiteral("acme/api")).lines)
            states.append(line.state);
        return states;
    };

    UploadEngine &engine = state->uploadEngine();
    // Starts the run without waiting for its end, which leaves the test free to stop it halfway.
    const auto running = test::startTask(engine.start(set.id));
    // Waits until A is created. The delay on B then leaves time for the stop to arrive before C
    // has its turn.
    QTRY_COMPARE(engine.uploads().at(0).results.at(0).status, UploadResult::Status::created());
    engine.stop();
    // The run must have ended before its results are read: stopping lets the request for B finish,
    // and its write has to be recorded.
    QVERIFY(test::finish(running));
    // C counts as failed although it was never sent, and that is what lets the retry pick it up.
    QCOMPARE(engine.uploads().at(0).results.at(2).status.kind, UploadResult::Status::Kind::failed);
    // B did arrive, so it will be updated like A. Both were written a day after the last clean
    // run, and only their recorded writes keep them from showing as changed outside.
    QCOMPARE(statesOf(), (QList<State>{State::willUpdate, State::willUpdate, State::willCreate}));
    // Kept in the stored presets at the run's end.
    const SecretSet stored = decodePresets(f.store.items.value(SecretSetsAccount)).first();
    // One entry each for A and B; C was never written.
    QCOMPARE(stored.secretWrites.size(), 2);
    // A stopped run does not move the date of the last clean run.
    QCOMPARE(stored.lastSentAt, set.lastSentAt);

    QCOMPARE(test::runToEnd(engine.retryFailed()).failure(), QString());
    QVERIFY(engine.failedRepositories().isEmpty());
    QCOMPARE(statesOf(), (QList<State>{State::willUpdate, State::willUpdate, State::willUpdate}));

    // Someone else's later change still shows.
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(3600);
    f.server.plantSecret("acme/api", SecretDestination::Actions, "B", iso(later), iso(later));
    QCOMPARE(statesOf(), (QList<State>{State::willUpdate, State::changedOutside, State::willUpdate}));
}

// One preset over four repositories that each end differently: a long listing, a missing
// environment, a missing repository and a token without admin rights. The read as a whole still
// succeeds, and each outcome stays with its own repository.
void TestPreview::failuresStayWithTheirRepository()
{
    AppFixture f;
    f.server.addRepository("acme/paged");
    f.server.addEnvironment("acme/paged", "prod");
    // Makes S100 to S249. That is 150 secrets, more than the 100 GitHub puts on one page, and
    // three digits throughout keep the order by name the same as the order by number.
    for (int i = 0; i < 150; ++i)
        f.server.setSecret("acme/paged", SecretDestination::Environment, "S" + std::to_string(100 + i), "v", "prod");
    f.server.addRepository("acme/noenv");
    test::RepositoryOptions locked;
    locked.admin = false;
    f.server.addRepository("acme/locked", locked);
    f.server.addEnvironment("acme/locked", "prod");
    auto state = f.connectedState();

    SecretSet set;
    set.repositories = {QStringLiteral("acme/paged"), QStringLiteral("acme/noenv"), QStringLiteral("acme/gone"),
                        QStringLiteral("acme/locked")};
    // The first and the last of the planted names, plus one that does not exist. S249 is found
    // only if the listing was followed to its end.
    set.secrets = {secret(QStringLiteral("S100")), secret(QStringLiteral("S249")), secret(QStringLiteral("FRESH"))};
    set.target = SecretTarget::environment;
    // The blanks have to be trimmed, or the environment "prod" would not be found.
    set.environment = QStringLiteral(" prod ");
    state->setSecretSets({set});
    read(*state, set.id);

    // Every page was read: the last secret is known, the rest are not in the preset.
    const RepositoryPreview &paged = repositoryOf(*state, QStringLiteral("acme/paged"));
    // Three lines for the preset, then the 150 planted secrets less the two that the preset names.
    QCOMPARE(paged.lines.size(), 3 + 148);
    QCOMPARE(paged.lines[1].state, State::willUpdate);
    QCOMPARE(paged.lines[2].state, State::willCreate);

    // A missing environment is no error, because the apply run creates it. The repository gets a
    // notice instead, and all its secrets are to be created.
    const RepositoryPreview &noenv = repositoryOf(*state, QStringLiteral("acme/noenv"));
    QCOMPARE(noenv.error, std::nullopt);
    QCOMPARE(noenv.notice, std::optional(EnvironmentSection::missingText));
    QCOMPARE(noenv.lines.size(), 3);
    QVERIFY(std::all_of(noenv.lines.cbegin(), noenv.lines.cend(),
                        [](const PreviewLine &l) { return l.state == State::willCreate; }));

    // This repository was never added to the server.
    QCOMPARE(repositoryOf(*state, QStringLiteral("acme/gone")).error,
             std::optional(QStringLiteral("No encontrado (404). Comprueba el repositorio y que el token tenga acceso "
                                          "a él.")));
    QVERIFY(repositoryOf(*state, QStringLiteral("acme/locked"))
                    .error->startsWith(QStringLiteral("Permiso denegado "
                                                      "(403)")));
    // Four repositories. Four secrets to create: FRESH in acme/paged and all three in acme/noenv.
    // Two to update, S100 and S249, and none changed outside. The final 2 stands for the two
    // repositories that could not be read.
    QCOMPARE(PreviewEngine::counts(*state->previewEngine().preview()), (PreviewCounts{4, 1 + 3, 2, 0, 2}));
    // Nothing is created while reading.
    QVERIFY(!f.server.hasEnvironment("acme/noenv", "prod"));
}

void TestPreview::fourAtATimeAndOnlyReads()
{
    AppFixture f;
    QStringList names;
    for (int i = 0; i < 10; ++i) {
        names << QStringLiteral("acme/app-%1").arg(i);
        f.server.addRepository(names.last().toStdString());
    }
    // With a delay on every answer the requests overlap. Without it each could end before the next
    // began, and the number in flight would say nothing.
    f.server.setLatency(std::chrono::milliseconds(30));
    auto state = f.connectedState();
    SecretSet set;
    set.repositories = names;
    set.secrets = {secret(QStringLiteral("A"))};
    // Adds a second request per repository, which gives 10 × 2 = 20.
    set.pages = PagesSettings{PagesBuildType::workflow, {}, QStringLiteral("/"), std::nullopt};
    state->setSecretSets({set});
    // Drops what connecting sent, so that the totals below belong to the read.
    f.server.clearRequests();
    read(*state, set.id);
    // Counts requests, not repositories, so it also holds that a repository has no more than one
    // request open at a time.
    QVERIFY(f.server.maxInFlight() <= PreviewEngine::maxConcurrentRepositories);
    // Shows that the read does not go one by one. Reaching the full limit depends on timing and is
    // not required.
    QVERIFY(f.server.maxInFlight() >= 2);
    QCOMPARE(f.server.requests().size(), size_t(20)); // the secrets and the Pages site of each
    // The same total as above, so every request was a GET.
    QCOMPARE(f.server.requests("GET", "*").size(), size_t(20));
}

void TestPreview::confirmationCountsOnlyWhenFreshAndUnchanged()
{
    AppFixture f;
    f.server.addRepository("acme/api");
    f.server.setSecret("acme/api", SecretDestination::Actions, "OLD", "x");
    auto state = f.connectedState();
    const auto clock = std::make_shared<ManualClock>();
    // Set before the first read, so that the age of the preview is measured on this clock from the
    // start.
    state->setWaitClock(clock);
    SecretSet set;
    set.repositories = {QStringLiteral("acme/api")};
    set.secrets = {secret(QStringLiteral("OLD")), secret(QStringLiteral("NEW"))};
    state->setSecretSets({set});
    read(*state, set.id);

    PreviewEngine &engine = state->previewEngine();
    // One repository, NEW to create and OLD to update.
    QCOMPARE(engine.confirmationCounts(set), std::optional(PreviewCounts{1, 1, 1, 0, 0}));
    clock->current = clock->current.addSecs(9 * 60);
    QVERIFY(engine.confirmationCounts(set));
    // Eleven minutes after the read, where nine were still accepted.
    clock->current = clock->current.addSecs(2 * 60);
    QCOMPARE(engine.confirmationCounts(set), std::nullopt); // stale

    read(*state, set.id);
    // Keeps the id and differs by one secret, so matching the id alone is not enough.
    SecretSet edited = set;
    edited.secrets.append(secret(QStringLiteral("THIRD")));
    QCOMPARE(engine.confirmationCounts(edited), std::nullopt);
    // The reverse case: the same content under another id.
    SecretSet other = set;
    other.id = QUuid::createUuid();
    QCOMPARE(engine.confirmationCounts(other), std::nullopt);

    // A repository that could not be read leaves the counts unknown.
    f.server.injectStatus("GET", "/repos/acme/api/actions/secrets", 500);
    read(*state, set.id);
    QCOMPARE(engine.confirmationCounts(set), std::nullopt);

    // Another connection forgets the preview.
    state->setToken(QStringLiteral("ghp_other"));
    QVERIFY(!engine.preview());
}

// Counts are withheld once a run has written to a repository they cover, whichever preset it ran
// for. The three presets share no secrets, so the repository is the only link between them.
void TestPreview::aRunOnItsRepositoriesMakesThePreviewStale()
{
    AppFixture f;
    f.server.addRepository("acme/api");
    f.server.addRepository("acme/web");
    auto state = f.connectedState();
    SecretSet set;
    set.repositories = {QStringLiteral("acme/api")};
    set.secrets = {secret(QStringLiteral("A"))};
    SecretSet elsewhere;
    elsewhere.repositories = {QStringLiteral("acme/web")};
    elsewhere.secrets = {secret(QStringLiteral("B"))};
    SecretSet same;
    // Written in another case than in the first preset, yet it has to count as the same
    // repository.
    same.repositories = {QStringLiteral("Acme/API")};
    same.secrets = {secret(QStringLiteral("C"))};
    state->setSecretSets({set, elsewhere, same});
    read(*state, set.id);
    PreviewEngine &engine = state->previewEngine();
    QVERIFY(engine.confirmationCounts(set));

    QCOMPARE(test::runToEnd(state->uploadEngine().start(elsewhere.id)).failure(), QString());
    QVERIFY(engine.confirmationCounts(set)); // another repository
    QCOMPARE(test::runToEnd(state->uploadEngine().start(same.id)).failure(), QString());
    QCOMPARE(engine.confirmationCounts(set), std::nullopt);

    // A removal writes too; a new read stands again until then.
    read(*state, set.id);
    QVERIFY(engine.confirmationCounts(set));
    // C was created by the run of this preset just above, so there is something to remove.
    const RemovalItem item{QUuid::createUuid(), RemovalItem::Kind::secret, QStringLiteral("C"), false};
    QCOMPARE(test::runToEnd(state->uploadEngine().startRemoval(same.id,
                                                               {RepositoryRemoval{QStringLiteral("acme/api"), {item}}}))
                     .failure(),
             QString());
    QCOMPARE(engine.confirmationCounts(set), std::nullopt);
}

// Every row names a repository and a secret, which leaves the destination as the only problem.
void TestPreview::presetWithProblemsIsNotRead_data()
{
    QTest::addColumn<SecretSet>("preset");
    SecretSet organization;
    organization.repositories = {QStringLiteral("acme/api")};
    organization.secrets = {secret(QStringLiteral("A"))};
    organization.target = SecretTarget::organization; // never chosen
    QTest::newRow("organization never chosen") << organization;
    SecretSet blankLogin = organization;
    // An organization is set this time, but its login is nothing but blanks.
    blankLogin.organization = OrganizationDestination{QStringLiteral("  "), OrganizationSecretKind::actions, false};
    QTest::newRow("organization left blank") << blankLogin;
    SecretSet environment = organization;
    environment.target = SecretTarget::environment;
    environment.environment = QStringLiteral(" ");
    QTest::newRow("environment left blank") << environment;
}

// A preset that cannot be applied is refused quietly: the task ends without an error, and the
// absent preview is the only sign.
void TestPreview::presetWithProblemsIsNotRead()
{
    QFETCH(SecretSet, preset);
    AppFixture f;
    f.server.addRepository("acme/api");
    auto state = f.connectedState();
    SecretSet fine;
    fine.repositories = {QStringLiteral("acme/api")};
    fine.secrets = {secret(QStringLiteral("A"))};
    state->setSecretSets({fine, preset});
    // A good preset goes first, so that there is a preview for the refused one to replace.
    read(*state, fine.id);
    QVERIFY(state->previewEngine().preview());
    f.server.clearRequests();

    QCOMPARE(test::runToEnd(state->previewEngine().start(preset.id)).failure(), QString());
    QCOMPARE(f.server.requestCount(), size_t(0));
    QVERIFY(!state->previewEngine().preview()); // the previous one is replaced, by nothing
}

void TestPreview::rereadIsAnsweredWith304AndCostsNoQuota()
{
    AppFixture f;
    QStringList names;
    for (int i = 0; i < 6; ++i) {
        names << QStringLiteral("acme/app-%1").arg(i);
        f.server.addRepository(names.last().toStdString());
        f.server.setSecret(names.last().toStdString(), SecretDestination::Actions, "A", "x");
    }
    f.server.setRateLimits(test::RateLimits{});
    auto state = f.connectedState();
    SecretSet set;
    set.repositories = names;
    set.secrets = {secret(QStringLiteral("A"))};
    // Makes each repository cost two requests, one for its secrets and one for its settings. Six
    // repositories give the 12 expected below.
    set.repositorySettings = RepositorySettings{std::nullopt, true, true, true, std::nullopt};
    state->setSecretSets({set});
    read(*state, set.id);
    // A copy, because the second read replaces the engine's preview.
    const PresetPreview first = *state->previewEngine().preview();
    const int used = f.server.primaryQuotaUsed();

    f.server.clearRequests();
    read(*state, set.id);
    // Answers without a body have to lead to the same lines, so the client must have kept the
    // earlier ones.
    QCOMPARE(state->previewEngine().preview()->repositories, first.repositories);
    QCOMPARE(f.server.notModifiedCount(), size_t(12));
    QCOMPARE(f.server.requestCount(), size_t(12));
    // GitHub does not charge a 304 to the primary rate limit, and the second read brought nothing
    // else.
    QCOMPARE(f.server.primaryQuotaUsed(), used);

    // A new token starts without kept answers.
    state->setToken(QString::fromLatin1(test::kDefaultTestToken) + QStringLiteral("x"));
    state->setToken(QString::fromLatin1(test::kDefaultTestToken));
    f.server.clearRequests();
    read(*state, set.id);
    QCOMPARE(f.server.notModifiedCount(), size_t(0));
    for (const auto &request : f.server.requests())
        QVERIFY(!request.hasHeader("If-None-Match"));
}

// Runs on QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestPreview)
#include "tst_preview.moc"
