// The apply progress sheet: its summary, line states and rows, the outcome
// and retry, the rate-limit pause, and the run going on behind the list's banner.

#include "uitestsupport.h"

#include "support/taskrun.h"
#include "support/testgithubserver.h"

#include "ui/presets/presetlistviewmodel.h"
#include "ui/upload/uploadstatus.h"
#include "ui/upload/uploadviewmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

// Checks what the apply sheet and the preset list show of a run, mostly with runs built by hand
// and once with a real engine against a test server. Model tests hand lists of RepositoryUpload
// straight to UploadRowsModel; the others set the state of the harness's engine and read back the
// view models' texts, outcome and navigation. Row checks rest on one comparison: a model changed
// step by step must read the same as a new one given the whole run. Each harness is declared
// before the view models that use its services, so it outlives them. Countdown tests move the
// harness clock by hand but wait for real timer ticks.
Q_DECLARE_METATYPE(talvora::UploadResult::Status::Kind)
Q_DECLARE_METATYPE(talvora::UploadStatus::Kind)

using namespace talvora;
using namespace talvora::testing;

namespace {

// The name is fixed and the item keeps its default, so lines made here differ only in status.
// Tests that need another name or item set it afterwards.
UploadResult line(UploadResult::Status status)
{
    UploadResult result;
    result.name = QStringLiteral("API_KEY");
    result.status = std::move(status);
    return result;
}

// Every row as the sheet shows it: each of its roles in one string.
QStringList shownRows(const QAbstractItemModel &rows)
{
    QStringList out;
    for (int i = 0; i < rows.rowCount(); ++i) {
        QStringList fields{rows.index(i, 0).data(Qt::DisplayRole).toString()};
        // Walks the roles as consecutive integers, so the comparison covers just those from
        // KindRole to DetailRole. A role numbered outside that range would go unchecked by every
        // test that compares rows.
        for (int role = UploadRowsModel::KindRole; role <= UploadRowsModel::DetailRole; ++role)
            fields << rows.index(i, 0).data(role).toString();
        out << fields.join(u'|');
    }
    return out;
}

// The rows of a new model given the whole run at once.
QStringList flattened(const QList<RepositoryUpload> &uploads, bool removal = false)
{
    // The model takes the run in a single call with the removal flag already set, so no earlier
    // rows or partial updates can influence the result. That makes it the reference for models
    // that were changed in steps.
    UploadRowsModel fresh;
    fresh.setRemoval(removal);
    fresh.setUploads(uploads);
    return shownRows(fresh);
}

// The lines are identical, so a count of 0 gives a repository with a header and nothing to list.
// Names go through fromLatin1 and must stay within Latin-1.
RepositoryUpload pendingUpload(const char *repository, int lines)
{
    RepositoryUpload upload{QString::fromLatin1(repository), {}, {}};
    for (int i = 0; i < lines; ++i)
        upload.results << line(UploadResult::Status::pending());
    return upload;
}

} // namespace

// Qt Test finds the tests through the meta-object and runs the private slots in declaration order.
// Each test builds its own models and harness, so none depends on what an earlier one left behind.
class TestUploadScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void uploadSummaryAndCounts();
    // Qt Test pairs this with lineStatusLooks by the _data suffix. Renaming only one of the two
    // leaves QFETCH without data.
    void lineStatusLooks_data();
    void lineStatusLooks();
    void uploadRowsChangeOneRowAtATime();
    void rowsFollowTheRunAndEachRepository();
    void sheetFollowsARunOneRepositoryAtATime();
    void uploadRetryTitleOutcomeAndHaptics();
    void uploadPauseBannerCountsDown();
    void pausedRunGoesOnBehindTheListBanner();
};

void TestUploadScreens::uploadSummaryAndCounts()
{
    using S = UploadResult::Status;
    // 3 repositories of 4 lines; 5 finished: 2 created, 3 updated.
    QList<RepositoryUpload> uploads = {
            {QStringLiteral("a/one"),
             {line(S::created()), line(S::created()), line(S::updated()), line(S::updated())},
             {}},
            {QStringLiteral("a/two"),
             {line(S::updated()), line(S::running()), line(S::pending()), line(S::pending())},
             {}},
            {QStringLiteral("a/three"),
             {line(S::pending()), line(S::pending()), line(S::pending()), line(S::pending())},
             {}},
    };
    // The flag says the run is still going, which adds the progress part. The 5 are the four lines
    // of a/one and the first of a/two; the running line is not finished yet. The total is 3 × 4 =
    // 12.
    QCOMPARE(UploadViewModel::summaryText(uploads, true),
             QStringLiteral("3 repositorios · 5 de 12 · 2 creado(s) · 3 actualizado(s)"));

    const QList<RepositoryUpload> one = {{QStringLiteral("a/one"), {line(S::updated()), line(S::updated())}, {}}};
    // With the run over, the progress part goes, and counts that are zero are left out, here
    // created and failed. One repository takes the singular.
    QCOMPARE(UploadViewModel::summaryText(one, false), QStringLiteral("1 repositorio · 2 actualizado(s)"));
    QCOMPARE(UploadViewModel::summaryText({}, false), QStringLiteral("0 repositorios"));

    // A repository that failed as a whole counts its lines as failed.
    const QString notSent = QStringLiteral("No se envió");
    const QList<RepositoryUpload> failed = {
            {QStringLiteral("a/one"), {line(S::created())}, {}},
            {QStringLiteral("a/two"),
             {line(S::failed(notSent)), line(S::failed(notSent))},
             QStringLiteral("Sin clave")},
    };
    // The two errors are the two lines of a/two. Its repository error adds nothing of its own, or
    // the count would be 3.
    QCOMPARE(UploadViewModel::summaryText(failed, false), QStringLiteral("2 repositorios · 1 creado(s) · 2 con error"));
    QCOMPARE(UploadStatus::of(failed[1]), UploadStatus::Failed);
    // One updated, one running and two pending lines make the repository running: a finished line
    // does not settle the status while others are still to come.
    QCOMPARE(UploadStatus::of(uploads[1]), UploadStatus::Running);
    QCOMPARE(UploadStatus::of(uploads[0]), UploadStatus::Done);
    QCOMPARE(UploadStatus::of(failed[0]), UploadStatus::Done);
    // The status is worked out from the lines, so with no lines the error text alone does not make
    // it Failed. In failed[1] above it is the failed lines that do.
    QCOMPARE(UploadStatus::of({QStringLiteral("a/x"), {}, QStringLiteral("e")}), UploadStatus::Done);
    const QList<RepositoryUpload> finishedWithFailure = {
            {QStringLiteral("a/one"), {line(S::created()), line(S::failed(QStringLiteral("x")))}, {}}};
    // Once all lines are finished, one failure outweighs the created line beside it.
    QCOMPARE(UploadStatus::of(finishedWithFailure[0]), UploadStatus::Failed);
}

// Each line status as every screen shows it.
void TestUploadScreens::lineStatusLooks_data()
{
    using Line = UploadResult::Status::Kind;
    // Column names and types must match the QFETCH calls in lineStatusLooks, which look the values
    // up by name. The two enum types can be stored in a column because of the metatype
    // declarations above.
    QTest::addColumn<Line>("kind");
    QTest::addColumn<UploadStatus::Kind>("status");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("colorRole");

    QTest::newRow("pending") << Line::pending << UploadStatus::Pending << "Pendiente"
                             << "circle.dotted"
                             << "secondary";
    QTest::newRow("running") << Line::running << UploadStatus::Running << "Enviando"
                             << ""
                             << "secondary";
    QTest::newRow("created") << Line::created << UploadStatus::Created << "Creado"
                             << "checkmark.circle.fill"
                             << "green";
    // Created and updated share symbol and colour, so the word alone tells them apart.
    QTest::newRow("updated") << Line::updated << UploadStatus::Updated << "Actualizado"
                             << "checkmark.circle.fill"
                             << "green";
    QTest::newRow("failed") << Line::failed << UploadStatus::Failed << "Error"
                            << "xmark.circle.fill"
                            << "red";
}

// Runs once per data row and follows the same look along two paths: first the static UploadStatus
// functions, then the roles of a row model. A status that maps correctly but is wired to the wrong
// role fails in the second part.
void TestUploadScreens::lineStatusLooks()
{
    using Line = UploadResult::Status::Kind;
    QFETCH(Line, kind);
    QFETCH(UploadStatus::Kind, status);
    QFETCH(QString, word);
    QFETCH(QString, symbol);
    QFETCH(QString, colorRole);

    QCOMPARE(UploadStatus::of(kind), status);
    QCOMPARE(UploadStatus::word(status), word);
    QCOMPARE(UploadStatus::symbol(status), symbol);
    QCOMPARE(UploadStatus::colorRole(status), colorRole);

    // The progress sheet's line row carries the same.
    UploadRowsModel rows;
    // Row 0 is the repository's header, so the single line sits in row 1.
    rows.setUploads({{QStringLiteral("a/one"), {line({kind, QString()})}, {}}});
    const QModelIndex shown = rows.index(1);
    QCOMPARE(shown.data(UploadRowsModel::StatusRole).toInt(), int(status));
    QCOMPARE(shown.data(UploadRowsModel::StatusWordRole).toString(), word);
    QCOMPARE(shown.data(UploadRowsModel::SymbolRole).toString(), symbol);
    QCOMPARE(shown.data(UploadRowsModel::ColorRoleRole).toString(), colorRole);

    // A variable's line is feminine where the word has a gender.
    UploadResult variableLine = line({kind, QString()});
    variableLine.item = UploadResult::Item::variable;
    // Nothing but the item differs from the run the model already holds, so the new word appears
    // only if the model counts a change of item as a change of the row.
    rows.setUploads({{QStringLiteral("a/one"), {variableLine}, {}}});
    // Created and updated are the words with a feminine form; the other three read the same for a
    // variable as for a secret.
    QCOMPARE(rows.index(1).data(UploadRowsModel::StatusWordRole).toString(),
             kind == Line::created           ? QStringLiteral("Creada")
                     : kind == Line::updated ? QStringLiteral("Actualizada")
                                             : word);
}

// The sheet is one flat list (a header per repository, then its error or its
// lines) that follows the run one row at a time, never by a reset.
void TestUploadScreens::uploadRowsChangeOneRowAtATime()
{
    using S = UploadResult::Status;
    UploadRowsModel rows;
    // Attached while the model is still empty, so it checks the consistency of each later
    // insertion, removal and change. In QtTest mode a violation is reported as a test failure.
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Also made before the first fill, so the zero expected at the end covers filling an empty
    // model as well as later changes.
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    // Writes each row's kind with < if it is first in its group and > if it is last. A header
    // forms a group by itself, hence repository<>; two lines read line< line>, and a lone line or
    // error carries both marks.
    const auto shape = [&rows] {
        QStringList kinds;
        for (int i = 0; i < rows.rowCount(); ++i) {
            const QModelIndex row = rows.index(i);
            kinds << row.data(UploadRowsModel::KindRole).toString()
                            + (row.data(UploadRowsModel::FirstRole).toBool() ? QStringLiteral("<") : QString())
                            + (row.data(UploadRowsModel::LastRole).toBool() ? QStringLiteral(">") : QString());
        }
        return kinds.join(u' ');
    };
    QList<RepositoryUpload> uploads = {{QStringLiteral("acme/app"), {line(S::pending()), line(S::pending())}, {}},
                                       {QStringLiteral("acme/web"), {line(S::pending())}, {}}};
    rows.setUploads(uploads);
    QCOMPARE(shape(), QStringLiteral("repository<> line< line> repository<> line<>"));

    // One line changes: its row, and its repository's header whose status follows.
    QSignalSpy changes(&rows, &QAbstractItemModel::dataChanged);
    // In the flat list acme/app takes rows 0 to 2, its header and two lines, so the header of
    // acme/web is row 3 and its line row 4.
    uploads[1].results[0].status = S::failed(QStringLiteral("Sin permiso"));
    rows.setUploads(uploads);
    QList<int> changed;
    for (const QList<QVariant> &change : changes)
        changed << change.at(0).toModelIndex().row();
    // One signal per changed row, the header before its line. Nothing may be signalled for
    // acme/app, whose data stayed the same.
    QCOMPARE(changed, (QList<int>{3, 4}));
    rows.setUploads(uploads); // no change, no signal
    QCOMPARE(changes.size(), 2);
    // Fetched after the change and used before the next one: a plain QModelIndex is not updated
    // when rows are inserted or removed.
    const QModelIndex web = rows.index(3);
    QCOMPARE(web.data(UploadRowsModel::RepositoryRole).toString(), QStringLiteral("acme/web"));
    QCOMPARE(web.data(UploadRowsModel::StatusRole).toInt(), int(UploadStatus::Failed));
    QCOMPARE(web.data(UploadRowsModel::SymbolRole).toString(), QStringLiteral("xmark.circle.fill"));
    QCOMPARE(web.data(UploadRowsModel::ColorRoleRole).toString(), QStringLiteral("red"));
    QCOMPARE(rows.index(4).data(UploadRowsModel::NameRole).toString(), QStringLiteral("API_KEY"));
    QCOMPARE(rows.index(4).data(UploadRowsModel::MessageRole).toString(), QStringLiteral("Sin permiso"));

    // A repository that failed as a whole shows its error in place of its lines.
    uploads[0].error = QStringLiteral("Caído");
    // The two pending lines are still in the results, but the error hides them, so three rows
    // become two.
    rows.setUploads(uploads);
    QCOMPARE(shape(), QStringLiteral("repository<> error<> repository<> line<>"));
    QCOMPARE(rows.index(1).data(UploadRowsModel::ErrorRole).toString(), QStringLiteral("Caído"));

    // A retry of one of them replaces the rows without a reset.
    rows.setUploads({{QStringLiteral("acme/web"), {line(S::running())}, {}}});
    // The header and error of acme/app are gone, and the rows of acme/web have moved up from 2 and
    // 3 to 0 and 1.
    QCOMPARE(shape(), QStringLiteral("repository<> line<>"));
    QCOMPARE(rows.index(0).data(UploadRowsModel::StatusRole).toInt(), int(UploadStatus::Running));
    QCOMPARE(resets.size(), 0);
}

// Whole runs replace one another (repositories gone, moved, new, failed as a
// whole) through row signals; a change of one repository, one joining or
// leaving, signals that repository's rows alone. The rows always read as a
// new model given the whole run would.
void TestUploadScreens::rowsFollowTheRunAndEachRepository()
{
    using S = UploadResult::Status;
    const RepositoryUpload a = pendingUpload("acme/a", 2);
    const RepositoryUpload b = pendingUpload("acme/b", 1);
    const RepositoryUpload c = pendingUpload("acme/c", 3);
    const RepositoryUpload d = pendingUpload("acme/d", 2);
    const RepositoryUpload e = pendingUpload("acme/e", 1);
    // Keeps both lines but marks them failed and sets the error, so the model holds two results
    // while showing a single error row.
    RepositoryUpload dFailed = d;
    dFailed.error = QStringLiteral("Caído");
    for (UploadResult &result : dFailed.results)
        result.status = S::failed(QStringLiteral("No se envió"));

    UploadRowsModel rows;
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    // The order matters, because each run is reached from the one before: b leaves as c and a
    // swap, d joins in the middle and e at the end, d fails, e moves to the front, and everything
    // goes. The last run names one repository twice, so rows cannot be matched on the name alone.
    const QList<QList<RepositoryUpload>> runs = {
            {a, b, c}, {c, a}, {c, d, a, e}, {c, dFailed, a, e}, {e, c, dFailed, a}, {}, {a, a},
    };
    for (const QList<RepositoryUpload> &run : runs) {
        rows.setUploads(run);
        QCOMPARE(shownRows(rows), flattened(run));
    }

    // This list is changed by hand alongside the model and serves as the expected state after each
    // step.
    QList<RepositoryUpload> run = {a, b, c};
    rows.setUploads(run);
    // Made after the fill, so the watch deals only with the single-repository changes that follow.
    RepositoryRowsWatch watch(rows, UploadRowsModel::RepositoryRole);
    // Each step holds a copy of the whole repository as it should become, so editing next
    // afterwards does not alter steps already recorded.
    QList<std::pair<qsizetype, RepositoryUpload>> steps;
    RepositoryUpload next = b;
    next.results[0].status = S::running();
    steps.append({1, next});
    next.results[0].status = S::created();
    steps.append({1, next});
    next = c;
    next.error = QStringLiteral("Sin clave"); // three lines give way to one error row
    // Repository c shrinks from four rows to two here, and the following step brings it back to
    // four. setUpload must therefore insert and remove rows as well as change them.
    steps.append({2, next});
    next = c;
    next.results[2].status = S::failed(QStringLiteral("Sin permiso")); // and back
    steps.append({2, next});
    next = a;
    next.results[0].status = S::updated();
    next.results[0].detail = QStringLiteral("visible para 2 repositorios");
    steps.append({0, next});
    // The watch is told which repository may change just before the call and closed right after
    // it; signals for other repositories in between end up in strays.
    for (const auto &[index, upload] : steps) {
        run[index] = upload;
        watch.begin(upload.repository);
        rows.setUpload(index, upload);
        watch.end();
        QCOMPARE(shownRows(rows), flattened(run));
    }
    watch.begin(d.repository);
    rows.insertUpload(1, d);
    run.insert(1, d);
    watch.end();
    watch.begin(e.repository);
    // The list already holds a, d, b and c, so the index is 4, one past the last entry, which
    // appends.
    rows.insertUpload(run.size(), e);
    run.append(e);
    watch.end();
    QCOMPARE(shownRows(rows), flattened(run));
    // The name is read before removeFirst, while entry 0 is still the repository being removed.
    watch.begin(run[0].repository);
    rows.removeUpload(0);
    run.removeFirst();
    watch.end();
    QCOMPARE(shownRows(rows), flattened(run));
    QVERIFY2(watch.strays.isEmpty(), qPrintable(watch.strays.join(u'\n')));
    // Five steps, two insertions and one removal must give at least one signal each, so at least
    // 8. Without this floor, an empty strays list could just mean that the watch heard nothing.
    QVERIFY(watch.signalsSeen >= int(steps.size()) + 3);
    QCOMPARE(resets.size(), 0);

    // A removal run holding both secrets and variables names each line's
    // kind, whichever repository brought the second kind and whichever took it away.
    const auto item = [](const char *repository, UploadResult::Item kind) {
        RepositoryUpload upload = pendingUpload(repository, 1);
        upload.results[0].name = QStringLiteral("OLD");
        upload.results[0].item = kind;
        return upload;
    };
    rows.setRemoval(true);
    // A secret beside a step does not count as two kinds to tell apart, so the name below stays
    // plain.
    run = {item("acme/s", UploadResult::Item::secret), item("acme/v", UploadResult::Item::step)};
    rows.setUploads(run);
    QCOMPARE(rows.index(1).data(UploadRowsModel::NameRole).toString(), QStringLiteral("OLD"));
    run[1] = item("acme/v", UploadResult::Item::variable);
    // Only acme/v is set, yet the row of acme/s must change too: its line becomes "secreto OLD"
    // once a variable is in the run. Whether kinds are named depends on the whole run, so a
    // single-repository update may have to reach other repositories' rows here.
    rows.setUpload(1, run[1]);
    QCOMPARE(shownRows(rows), flattened(run, true));
    QCOMPARE(rows.index(1).data(UploadRowsModel::NameRole).toString(), QStringLiteral("secreto OLD"));
    // With the variable gone one kind is left, so the remaining line drops its prefix again.
    rows.removeUpload(1);
    QCOMPARE(rows.index(1).data(UploadRowsModel::NameRole).toString(), QStringLiteral("OLD"));
}

// A real run and its retry: each change of one repository reaches the sheet
// as that repository's rows alone, and the rows and every text derived from
// the run stay those of the whole run after each change.
void TestUploadScreens::sheetFollowsARunOneRepositoryAtATime()
{
    test::TestGitHubServer server;
    server.start();
    UiHarness h;
    // The settings carry the test server's base URL, and the connection is stored before the
    // harness starts.
    storeConnection(h, AppSettings{QString::fromStdString(server.baseURL()), QString(), QStringLiteral("mona-dev")},
                    QByteArray(test::kDefaultTestToken));
    h.start();
    SecretSet set;
    set.name = QStringLiteral("Carga");
    set.secrets = {namedSecret(QStringLiteral("ONE")), namedSecret(QStringLiteral("TWO")),
                   namedSecret(QStringLiteral("THREE"))};
    for (const char *name : {"acme/r0", "acme/r1", "acme/r2", "acme/r3"})
        server.addRepository(name);
    // acme/missing is not added to the server, so it fails as a whole. It stands in the middle, so
    // the run also has to carry on with the repositories after it.
    set.repositories = {QStringLiteral("acme/r0"), QStringLiteral("acme/r1"), QStringLiteral("acme/missing"),
                        QStringLiteral("acme/r2"), QStringLiteral("acme/r3")};
    h.state->setSecretSets({set});
    UploadEngine &engine = h.state->uploadEngine();

    UploadViewModel sheet;
    QAbstractItemModel &rows = *sheet.rows();
    RepositoryRowsWatch watch(rows, UploadRowsModel::RepositoryRole);
    // Heard before the sheet hears it: the watch opens before the rows change.
    connect(&engine, &UploadEngine::uploadChanged, &sheet,
            [&](qsizetype index) { watch.begin(engine.uploads().at(index).repository); });
    // Its place between the two connects matters. Qt calls directly connected slots in connection
    // order, so the watch opened above runs before the sheet's own handlers, while the checks
    // connected below run after the sheet has taken in the change.
    sheet.setServices(h.services.get());
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    // Mismatches are collected and checked at the end, because a failing QCOMPARE inside the
    // lambda would return from the lambda only and the test would go on.
    QStringList wrong;
    int changes = 0;
    connect(&engine, &UploadEngine::uploadsChanged, &sheet, [&] {
        // Closes the watch opened on uploadChanged, once the sheet has changed its rows.
        watch.end();
        ++changes;
        const QList<RepositoryUpload> &uploads = engine.uploads();
        const QString at = QStringLiteral(" after change %1").arg(changes);
        // The texts and rows on the sheet are compared with values worked out afresh from the
        // engine's whole list, so a total that drifts during partial updates shows up at the very
        // change that caused it.
        if (shownRows(rows) != flattened(uploads, engine.isRemoval()))
            wrong << QStringLiteral("rows") + at;
        if (sheet.summaryText() != UploadViewModel::summaryText(uploads, engine.isUploading()))
            wrong << sheet.summaryText() + at;
        if (sheet.progressValue() != UploadViewModel::counts(uploads).finished)
            wrong << QStringLiteral("progress") + at;
        if (sheet.retryTitle()
            != QStringLiteral("Reintentar ") + UploadViewModel::repositoryCountText(engine.failedRepositories().size()))
            wrong << sheet.retryTitle() + at;
    });

    QCOMPARE(test::runToEnd(engine.start(set.id)).failure(), QString());
    // A failed repository does not fail the run itself: the task ends without a failure, and the
    // engine keeps the repository for the retry.
    QCOMPARE(engine.failedRepositories(), QStringList{QStringLiteral("acme/missing")});
    QCOMPARE(sheet.outcome(), UploadViewModel::Failures);
    QCOMPARE(sheet.retryTitle(), QStringLiteral("Reintentar 1 repositorio"));
    // Five repositories of three secrets make 15 lines: 12 created in the four known ones and 3
    // failed in acme/missing.
    QCOMPARE(sheet.summaryText(), QStringLiteral("5 repositorios · 12 creado(s) · 3 con error"));

    // The retry brings a new list, then changes it one repository at a time.
    server.addRepository("acme/missing");
    // The repository now exists on the server, so the retry can succeed and leaves nothing to
    // retry.
    QCOMPARE(test::runToEnd(engine.retryFailed()).failure(), QString());
    QVERIFY(engine.failedRepositories().isEmpty());
    QCOMPARE(sheet.outcome(), UploadViewModel::Success);

    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
    QVERIFY2(watch.strays.isEmpty(), qPrintable(watch.strays.join(u'\n')));
    // A loose lower bound, there so that the empty strays list cannot come from a watch that saw
    // hardly any signals.
    QVERIFY(watch.signalsSeen > 20);
    QCOMPARE(resets.size(), 0);
}

void TestUploadScreens::uploadRetryTitleOutcomeAndHaptics()
{
    using S = UploadResult::Status;
    UiHarness h;
    h.start();
    UploadViewModel upload;
    upload.setServices(h.services.get());
    // Marks the sheet as shown, which the haptic counts below depend on; with it off, the end of a
    // run gives none.
    upload.setActive(true);
    QAbstractItemModelTester tester(upload.rows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    AppState &state = *h.state;

    state.uploadEngine().setUploads({{QStringLiteral("a/one"), {line(S::running()), line(S::pending())}, {}}});
    state.uploadEngine().setUploading(true);
    QCOMPARE(upload.title(), QStringLiteral("Aplicando…"));
    QVERIFY(!upload.canClose());
    QCOMPARE(upload.outcomeSymbol(), QStringLiteral("paperplane.circle.fill"));
    QCOMPARE(upload.progressTotal(), 2);
    QCOMPARE(upload.progressValue(), 0);

    // The results go in before the run is marked as ended, since the end is when the outcome is
    // signalled and it has to find the final lines.
    state.uploadEngine().setUploads(
            {{QStringLiteral("a/one"), {line(S::failed(QStringLiteral("x"))), line(S::created())}, {}},
             {QStringLiteral("a/two"), {line(S::failed(QStringLiteral("y")))}, {}}});
    state.uploadEngine().setUploading(false);
    QCOMPARE(upload.title(), QStringLiteral("Terminado"));
    QCOMPARE(upload.outcome(), UploadViewModel::Failures);
    QCOMPARE(upload.outcomeSymbol(), QStringLiteral("exclamationmark.circle.fill"));
    QVERIFY(upload.showRetry());
    // Counts repositories, not lines: a/one is included for its one failed line even though its
    // other line was created.
    QCOMPARE(upload.retryTitle(), QStringLiteral("Reintentar 2 repositorios"));
    QCOMPARE(h.haptics.errors, 1);

    // Changing the list after the run has ended updates the title but gives no further haptic; the
    // total of 2 at the end leaves no room for one.
    state.uploadEngine().setUploads({{QStringLiteral("a/two"), {line(S::failed(QStringLiteral("y")))}, {}}});
    QCOMPARE(upload.retryTitle(), QStringLiteral("Reintentar 1 repositorio"));

    state.uploadEngine().setUploading(true);
    state.uploadEngine().setUploads({{QStringLiteral("a/two"), {line(S::updated())}, {}}});
    state.uploadEngine().setUploading(false);
    QCOMPARE(upload.outcome(), UploadViewModel::Success);
    QVERIFY(!upload.showRetry());
    QCOMPARE(upload.progressTotal(), 1); // fewer than two lines
    QCOMPARE(h.haptics.successes, 1);

    // Not shown: no signal.
    upload.setActive(false);
    state.uploadEngine().setUploading(true);
    state.uploadEngine().setUploading(false);
    // Still the one error and one success from the two runs that ended while the sheet was active.
    QCOMPARE(h.haptics.successes + h.haptics.errors, 2);

    upload.close();
    QVERIFY(!h.services->navigation()->showUploadSheet());
}

void TestUploadScreens::uploadPauseBannerCountsDown()
{
    UiHarness h;
    h.start();
    UploadViewModel upload;
    upload.setServices(h.services.get());
    AppState &state = *h.state;
    QVERIFY(!upload.isPaused());
    QCOMPARE(upload.pauseText(), QString());

    QSignalSpy ticks(&upload, &UploadViewModel::pauseChanged);
    // 65 seconds ahead of the harness clock reads as 1:05.
    state.uploadEngine().setUploadResumesAt(h.clock.time.addSecs(65));
    QVERIFY(upload.isPaused());
    QCOMPARE(upload.pauseText(), QStringLiteral("GitHub pidió esperar: se reanuda en 1:05."));
    // The text follows the clock, and the sheet hears of it every second.
    h.clock.time = h.clock.time.addMSecs(1500);
    // The tick count is taken after moving the clock, and the wait then needs a tick from a real
    // timer. The remaining 63.5 s are rounded up to 64, hence 1:04.
    const qsizetype before = ticks.size();
    QTRY_VERIFY_WITH_TIMEOUT(ticks.size() > before, 2000);
    QCOMPARE(upload.pauseText(), QStringLiteral("GitHub pidió esperar: se reanuda en 1:04."));

    state.uploadEngine().setUploadResumesAt(std::nullopt);
    QVERIFY(!upload.isPaused());
    QCOMPARE(upload.pauseText(), QString());
    // Counted only after the pause is cleared, so a signal from the clearing itself is not
    // mistaken for a tick. The 1.2 s wait is longer than the one-second interval, so a timer still
    // running would show.
    const qsizetype stopped = ticks.size();
    QTest::qWait(1200);
    QCOMPARE(ticks.size(), stopped);

    using std::chrono::milliseconds;
    // The wait is rounded up to whole seconds and held at zero: -300 ms gives 0:00, 1 ms gives
    // 0:01, and 59,001 ms becomes 60 s, shown as 1:00. So 0:00 does not appear while time is left.
    QCOMPARE(UploadViewModel::pauseText(milliseconds(0)), QStringLiteral("GitHub pidió esperar: se reanuda en 0:00."));
    QCOMPARE(UploadViewModel::pauseText(milliseconds(-300)),
             QStringLiteral("GitHub pidió esperar: se reanuda en 0:00."));
    QCOMPARE(UploadViewModel::pauseText(milliseconds(1)), QStringLiteral("GitHub pidió esperar: se reanuda en 0:01."));
    QCOMPARE(UploadViewModel::pauseText(milliseconds(59'001)),
             QStringLiteral("GitHub pidió esperar: se reanuda en 1:00."));
    QCOMPARE(UploadViewModel::pauseText(milliseconds(900'000)),
             QStringLiteral("GitHub pidió esperar: se reanuda en 15:00."));
}

// Both view models share one set of services, so closing the sheet through either is seen by the
// other through navigation. The steps build on each other: whether the sheet may close depends on
// the run and pause state left by the step before.
void TestUploadScreens::pausedRunGoesOnBehindTheListBanner()
{
    using S = UploadResult::Status;
    UiHarness h;
    h.start();
    AppState &state = *h.state;
    PresetListViewModel list;
    list.setServices(h.services.get());
    UploadViewModel upload;
    upload.setServices(h.services.get());
    state.uploadEngine().setUploadSetName(QStringLiteral("Deploy"));
    state.uploadEngine().setUploads(
            {{QStringLiteral("a/one"), {line(S::created()), line(S::running()), line(S::pending())}, {}}});
    state.uploadEngine().setUploading(true);
    h.services->navigation()->setShowUploadSheet(true);

    // Running: the sheet stays, and offers to stop.
    QVERIFY(upload.canStop());
    QVERIFY(!upload.canClose());
    QVERIFY(!list.uploadSheetDismissible());
    // Both ways of closing are tried, and both must be ignored while the run is neither paused nor
    // finished.
    upload.close();
    list.closeUploadSheet();
    QVERIFY(h.services->navigation()->showUploadSheet());
    QVERIFY(!list.showRunBanner());

    // Paused: it may go, and the list counts the wait down.
    QSignalSpy banner(&list, &PresetListViewModel::runBannerChanged);
    // The pause alone makes the sheet closable; the run is still marked as uploading, which is why
    // the banner can take its place.
    state.uploadEngine().setUploadResumesAt(h.clock.time.addSecs(65));
    QVERIFY(upload.canClose());
    QVERIFY(list.uploadSheetDismissible());
    upload.close();
    QVERIFY(!h.services->navigation()->showUploadSheet());
    QVERIFY(list.showRunBanner());
    QVERIFY(list.runPaused());
    QCOMPARE(list.runBannerText(), QStringLiteral("Aplicando «Deploy»: GitHub pidió esperar, se reanuda en 1:05."));
    h.clock.time = h.clock.time.addMSecs(1500);
    const qsizetype before = banner.size();
    QTRY_VERIFY_WITH_TIMEOUT(banner.size() > before, 2000);
    QCOMPARE(list.runBannerText(), QStringLiteral("Aplicando «Deploy»: GitHub pidió esperar, se reanuda en 1:04."));

    // The wait ends with the sheet closed: the run goes on behind the banner.
    state.uploadEngine().setUploadResumesAt(std::nullopt);
    QVERIFY(list.showRunBanner());
    // With the pause over the banner switches to progress, counting finished lines: the created
    // one of three, not the running one.
    QCOMPARE(list.runBannerText(), QStringLiteral("Aplicando «Deploy»: 1 de 3."));
    state.uploadEngine().setUploads(
            {{QStringLiteral("a/one"), {line(S::created()), line(S::created()), line(S::running())}, {}}});
    QCOMPARE(list.runBannerText(), QStringLiteral("Aplicando «Deploy»: 2 de 3."));

    // Pressing it brings the sheet back, which stays until the next pause.
    list.openUploadSheet();
    QVERIFY(h.services->navigation()->showUploadSheet());
    QVERIFY(!list.showRunBanner());
    QCOMPARE(list.runBannerText(), QString());
    // The run is no longer paused, so this request is ignored and the sheet stays.
    list.closeUploadSheet();
    QVERIFY(h.services->navigation()->showUploadSheet());

    // A run that ends behind a closed sheet shows its outcome.
    state.uploadEngine().setUploadResumesAt(h.clock.time.addSecs(30));
    // Works this time because of the new pause, which is how the sheet gets out of the way before
    // the run ends.
    list.closeUploadSheet();
    QVERIFY(!h.services->navigation()->showUploadSheet());
    state.uploadEngine().setUploadResumesAt(std::nullopt);
    state.uploadEngine().setUploads(
            {{QStringLiteral("a/one"), {line(S::created()), line(S::created()), line(S::created())}, {}}});
    // The end of the run opens the sheet by itself, and the banner gives way to it.
    state.uploadEngine().setUploading(false);
    QVERIFY(h.services->navigation()->showUploadSheet());
    QVERIFY(!list.showRunBanner());
    QVERIFY(!upload.canStop());
    list.openUploadSheet(); // nothing to go back to
    QVERIFY(upload.canClose());
}

// Supplies main() and runs the slots of the class. The moc output is included below because the
// Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TestUploadScreens)
#include "tst_uploadscreens.moc"
