// The Historial: its filters over a journal filled by hand, the lines model
// reading only the rows asked for, the exports byte for byte, restoring a
// line against the test server, and the journal's alert.

#include "uitestsupport.h"

#include "app/journal/restore.h"
#include "support/testgithubserver.h"
#include "ui/history/historyexport.h"
#include "ui/history/historyviewmodel.h"
#include "ui/rootviewmodel.h"
#include "ui/upload/uploadviewmodel.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <functional>

using namespace talvora;
using namespace talvora::testing;
using namespace Qt::StringLiterals;

namespace {

// A started harness with the sample journal, and the screen over it.
struct HistoryFixture
{
    // The harness is declared ahead of the view model, so it is destroyed after it: vm holds the
    // services by plain pointer and must not outlive them.
    UiHarness h;
    SampleJournal sample;
    HistoryViewModel vm;

    // `before` runs ahead of the start (a stored connection).
    explicit HistoryFixture(const std::function<void(UiHarness &)> &before = {})
    {
        // An empty std::function tests false, so the default argument skips this step; calling it
        // unguarded would throw std::bad_function_call.
        if (before)
            before(h);
        h.start();
        // The sample ids are filled in only when the journal opens. Otherwise they keep their
        // default values, and the tests that compare run ids fail on that.
        if (h.openJournal())
            sample = fillSampleJournal(h.state->journal(), h.clock.time);
        // Services come last, once the journal holds its runs, so the screen's first read already
        // finds them. The tests rely on this: they compare runs straight after construction,
        // without polling.
        vm.setServices(h.services.get());
    }
    // The ids in the model's row order, top row first, so a comparison with a list checks the
    // order as well as the content.
    [[nodiscard]] QList<qint64> runIds()
    {
        QList<qint64> ids;
        for (const JournalRun &run : vm.runs()->runs())
            ids << run.id;
        return ids;
    }
    // Gives one text per row, label then repository, such as "variable REGION@acme/api". It reads
    // through index() and data() like a view, so a wrong role or row mapping shows up here too.
    [[nodiscard]] QStringList lineLabels()
    {
        QStringList labels;
        for (int row = 0; row < vm.lines()->rowCount(); ++row)
            labels << vm.lines()->index(row).data(HistoryLinesModel::LabelRole).toString() + u'@'
                            + vm.lines()->index(row).data(HistoryLinesModel::RepositoryRole).toString();
        return labels;
    }
};

// Builds a variable line with a fixed time, leaving message, before and after to the caller. Two
// lines made for one run share an id (run 7 gives 70 twice), which does no harm here because the
// exported text carries the run's id but not the line's.
JournalLine exportLine(qint64 runId, QString repository, QString name, JournalLine::Outcome outcome)
{
    JournalLine line;
    line.id = runId * 10;
    line.runId = runId;
    // A fixed moment in UTC keeps the exported bytes the same on each machine; it is written as
    // "2027-01-02T10:14:05Z".
    line.at = QDateTime(QDate(2027, 1, 2), QTime(10, 14, 5), Qt::UTC);
    line.repository = std::move(repository);
    line.what = JournalLine::What::variable;
    line.name = std::move(name);
    line.outcome = outcome;
    return line;
}

} // namespace

// Qt Test runs the private slots in the order they are declared and feeds a test from the slot of
// the same name ending in _data. The tests that need an app build their own harness, so one test's
// journal or filter cannot reach the next.
class TestHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the tests. The expected texts hold local times such as "1 jun 2025 11:35",
    // which would shift with the machine's zone if it were not pinned.
    void initTestCase() { qputenv("TZ", "UTC"); }

    void runsNewestFirstAndTheirLines();
    void filtersNarrowTheRunsAndLines_data();
    void filtersNarrowTheRunsAndLines();
    void typingWaitsForThePause();
    void linesModelReadsOnlyTheRowsAsked();
    void listsFollowTheJournal();
    void exportsByteForByte();
    void exportThroughTheSaveDialog();
    void restoreAsksThenWritesTheValueBack();
    void linesThatCannotBeRestoredSaySo();
    void journalTroubleIsShownOnceAndNamed();
    void entriesOpenTheHistory();
};

// Goes from the list of runs to the lines of the open run, and ends with a run that has no lines.
// The roles are compared as finished texts, so a change of wording or of separators fails here.
void TestHistory::runsNewestFirstAndTheirLines()
{
    HistoryFixture f;
    QCOMPARE(f.runIds(), (QList<qint64>{f.sample.applyRun, f.sample.removalRun, f.sample.olderRun}));
    // The tester checks the model's contract again at each of its signals and reports a breach as
    // a test failure. It stays attached to the end, so the row inserted for the quiet run is
    // covered too.
    QAbstractItemModelTester runsTester(f.vm.runs(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QModelIndex newest = f.vm.runs()->index(0);
    QCOMPARE(newest.data(HistoryRunsModel::TitleRole).toString(), QStringLiteral("Web · Actions"));
    // The counts agree with the lines opened below: four labels, of which row 2 has the status
    // word "Error".
    QCOMPARE(newest.data(HistoryRunsModel::CountsRole).toString(), QStringLiteral("4 líneas · 1 con error"));
    // The time appears both ways: 11:35 and 25 minutes ago, which puts the harness's clock at
    // 12:00 on that day.
    QCOMPARE(newest.data(HistoryRunsModel::WhenRole).toString(), QStringLiteral("hace 25 minutos · 1 jun 2025 11:35"));
    QCOMPARE(f.vm.runs()->index(1).data(HistoryRunsModel::DetailRole).toString(),
             QStringLiteral("Eliminación · Entorno «prod»"));
    // No run is selected at first, so the lines model starts empty instead of opening the newest
    // run by itself.
    QCOMPARE(f.vm.lines()->rowCount(), 0);

    f.vm.selectRun(f.sample.applyRun);
    QCOMPARE(f.lineLabels(),
             (QStringList{u"secreto API_KEY@acme/api"_s, u"variable REGION@acme/api"_s, u"secreto API_KEY@acme/web"_s,
                          u"Pull requests@acme/web"_s}));
    // Looks the row up at call time, so the same helper reads the removal run's lines after the
    // selection moves.
    const auto line = [&](int row, int role) { return f.vm.lines()->index(row).data(role).toString(); };
    // The progress sheet's words, and a change as the status screen shows one.
    QCOMPARE(line(0, HistoryLinesModel::StatusWordRole), QStringLiteral("Creado"));
    // Status words agree in gender with the kind of item: "Creado" for a secreto in row 0,
    // "Actualizada" for a variable here.
    QCOMPARE(line(1, HistoryLinesModel::StatusWordRole), QStringLiteral("Actualizada"));
    QCOMPARE(line(1, HistoryLinesModel::ChangeRole), QStringLiteral("eu-west-1 → us-east-1"));
    QCOMPARE(line(2, HistoryLinesModel::StatusWordRole), QStringLiteral("Error"));
    QCOMPARE(line(2, HistoryLinesModel::MessageRole), QStringLiteral("Permiso denegado (403)."));
    QCOMPARE(line(1, HistoryLinesModel::SentenceRole),
             QStringLiteral("Actualizada: variable REGION en acme/api. eu-west-1 → us-east-1. 1 jun 2025 11:35"));
    QCOMPARE(f.vm.selectedRunTitle(), QStringLiteral("Web · Actions"));
    // A run that ended with its lines recorded has no notice. The other tests show the texts for
    // an unfinished run and an incomplete one.
    QCOMPARE(f.vm.selectedRunNotice(), QString());

    f.vm.selectRun(f.sample.removalRun);
    QCOMPARE(line(0, HistoryLinesModel::StatusWordRole), QStringLiteral("Eliminado"));
    QCOMPARE(line(1, HistoryLinesModel::StatusWordRole), QStringLiteral("No existía"));
    // Zero means no run is selected, and it empties the lines.
    f.vm.selectRun(0);
    QCOMPARE(f.vm.lines()->rowCount(), 0);

    // A run that found everything as asked wrote nothing, and says so.
    JournalRun quiet;
    quiet.startedAt = f.h.clock.time;
    quiet.presetName = QStringLiteral("Docs");
    quiet.destination = QStringLiteral("Actions");
    Journal &journal = f.h.state->journal();
    journal.endRun(journal.beginRun(quiet));
    // The list learns of the new run after the call returns, so the count is polled: three sample
    // runs and this one make four.
    QTRY_COMPARE(f.vm.runs()->rowCount(), 4);
    QCOMPARE(f.vm.runs()->index(0).data(HistoryRunsModel::CountsRole).toString(), QStringLiteral("Sin escrituras"));
}

// Each row sets a single filter. "runs" is how many of the three sample runs remain and
// "applyLines" what the open apply run still shows. The two differ on purpose: "region" keeps two
// runs but just one line of the apply run.
void TestHistory::filtersNarrowTheRunsAndLines_data()
{
    // Picks the setter in the test. For a preset row the value is a keyword, "web" or
    // "production", because the real ids exist only once the fixture has filled the journal.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("runs"); // of the three
    QTest::addColumn<QStringList>("applyLines"); // what the newest run then shows

    const QStringList all{u"secreto API_KEY@acme/api"_s, u"variable REGION@acme/api"_s, u"secreto API_KEY@acme/web"_s,
                          u"Pull requests@acme/web"_s};
    // Typed in capitals while the journal holds "acme/web", so the match has to ignore case.
    QTest::newRow("repository") << "repository"
                                << "ACME/WEB" << 2
                                << QStringList{u"secreto API_KEY@acme/web"_s, u"Pull requests@acme/web"_s};
    QTest::newRow("name") << "name"
                          << "region" << 2 << QStringList{u"variable REGION@acme/api"_s};
    QTest::newRow("name, nowhere") << "name"
                                   << "NOPE" << 0 << QStringList{};
    // A preset belongs to the run and not to its lines, so a run that matches keeps its four
    // lines.
    QTest::newRow("preset") << "preset"
                            << "web" << 2 << all;
    QTest::newRow("other preset") << "preset"
                                  << "production" << 1 << QStringList{};
    // The text is part of "eu-west-1", the value REGION had before the change, so a search must
    // also look into old values.
    QTest::newRow("search, a value before") << "search"
                                            << "eu-west" << 2 << QStringList{u"variable REGION@acme/api"_s};
    QTest::newRow("search, a message") << "search"
                                       << "denegado" << 1 << QStringList{u"secreto API_KEY@acme/web"_s};
    QTest::newRow("search, a preset name") << "search"
                                           << "producción" << 1 << QStringList{};
}

// One body serves the data rows: it opens the apply run, sets the row's filter, then checks the
// list of runs, the selection and the lines together.
void TestHistory::filtersNarrowTheRunsAndLines()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(int, runs);
    QFETCH(QStringList, applyLines);
    HistoryFixture f;
    // Opened before the filter is set, so the test sees what a filter does to a run that is
    // already open.
    f.vm.selectRun(f.sample.applyRun);
    if (field == u"repository")
        f.vm.setRepositoryFilter(value);
    else if (field == u"name")
        f.vm.setNameFilter(value);
    else if (field == u"search")
        f.vm.setSearch(value);
    else
        f.vm.setPresetId(uuidText(value == u"web" ? f.sample.webPreset : f.sample.productionPreset));
    // Applies the filter without the typing pause, which lets the next lines compare at once
    // instead of polling.
    f.vm.applyFilterNow();
    QCOMPARE(f.vm.runs()->rowCount(), runs);
    QVERIFY(f.vm.isFiltered());
    // The run stays open while it still matches, showing the matching lines.
    QCOMPARE(f.vm.selectedRunId() != 0, !applyLines.isEmpty() || f.vm.runs()->rowOf(f.sample.applyRun) >= 0);
    QCOMPARE(f.lineLabels(), applyLines);
    if (runs == 0)
        QCOMPARE(f.vm.emptyText(), QStringLiteral("Nada coincide con el filtro."));
    // The picker follows the chosen preset; "Todos los presets" clears it.
    if (field == u"preset") {
        QCOMPARE(f.vm.presetNames().value(f.vm.presetIndex()),
                 value == u"web" ? QStringLiteral("Web · Actions") : QStringLiteral("Producción"));
        // The three runs are back with no applyFilterNow and no wait, so a choice in the picker
        // takes effect at once, unlike typed text.
        f.vm.setPresetIndex(0);
        QCOMPARE(f.vm.runs()->rowCount(), 3);
    }
}

void TestHistory::typingWaitsForThePause()
{
    HistoryFixture f;
    f.vm.setSearch(QStringLiteral("dene"));
    f.vm.setSearch(QStringLiteral("denegado"));
    // Nothing read while typing goes on.
    QCOMPARE(f.vm.runs()->rowCount(), 3);
    // QTRY_COMPARE runs the event loop while it polls, which is what lets the pause run out. The
    // count then drops from 3 to 1, the one run with "denegado" in a message.
    QTRY_COMPARE(f.vm.runs()->rowCount(), 1);
    f.vm.setSearch(QString());
    QTRY_COMPARE(f.vm.runs()->rowCount(), 3);
}

// Fills one run with 1000 lines and uses the model's own count of block reads to show that looking
// at a deep row does not load the rows above it.
void TestHistory::linesModelReadsOnlyTheRowsAsked()
{
    UiHarness h;
    h.start();
    QVERIFY(h.openJournal());
    Journal &journal = h.state->journal();
    JournalRun run;
    run.startedAt = h.clock.time;
    run.presetName = QStringLiteral("Carga");
    const qint64 runId = journal.beginRun(run);
    constexpr int count = 1000;
    for (int i = 0; i < count; ++i) {
        JournalLine line;
        line.at = h.clock.time;
        // The number is padded to four digits, 7 giving "acme/r0007", so the names have equal
        // length and a filter on leading digits picks a known range.
        line.repository = QStringLiteral("acme/r%1").arg(i, 4, 10, QLatin1Char('0'));
        line.what = JournalLine::What::variable;
        line.name = QStringLiteral("V");
        line.outcome = JournalLine::Outcome::created;
        // With no value before, the change text is the new value alone: row 701 reads "701", which
        // proves that the right line was fetched.
        line.after = QString::number(i);
        journal.record(runId, line);
    }
    journal.endRun(runId);

    HistoryViewModel vm;
    vm.setServices(h.services.get());
    HistoryLinesModel &lines = *vm.lines();
    QAbstractItemModelTester tester(&lines, QAbstractItemModelTester::FailureReportingMode::QtTest);
    vm.selectRun(runId);
    QCOMPARE(lines.rowCount(), count);
    // Opening the run or the attached tester may already have read blocks, so the test measures
    // the difference and not the total.
    const int before = lines.blocksRead();
    // A row deep down reads its block alone, once.
    QCOMPARE(lines.index(700).data(HistoryLinesModel::RepositoryRole).toString(), QStringLiteral("acme/r0700"));
    // Row 701 lies in the same block as row 700, so both reads together cost one block. A block
    // size that put a boundary between them would break the count below.
    QCOMPARE(lines.index(701).data(HistoryLinesModel::ChangeRole).toString(), QStringLiteral("701"));
    QCOMPARE(lines.blocksRead(), before + 1);
    QCOMPARE(lines.index(count - 1).data(HistoryLinesModel::RepositoryRole).toString(), QStringLiteral("acme/r0999"));
    QCOMPARE(lines.index(0).data(HistoryLinesModel::RepositoryRole).toString(), QStringLiteral("acme/r0000"));
    // A filter that keeps a few, then none, then all again.
    vm.setRepositoryFilter(QStringLiteral("r099"));
    vm.applyFilterNow();
    // "r099" matches r0990 to r0999, which is ten lines.
    QCOMPARE(lines.rowCount(), 10);
    vm.setRepositoryFilter(QStringLiteral("none"));
    vm.applyFilterNow();
    QCOMPARE(lines.rowCount(), 0);
    // With no line left the run itself leaves the list and the selection falls back to 0. That is
    // why the run is selected again once the filter is cleared.
    QCOMPARE(vm.selectedRunId(), 0);
    vm.setRepositoryFilter(QString());
    vm.applyFilterNow();
    vm.selectRun(runId);
    QCOMPARE(lines.rowCount(), count);
    // Row 1005 is past the end, so the answer is an empty QVariant and not some other line's data.
    QCOMPARE(lines.index(count + 5).data(HistoryLinesModel::LabelRole), QVariant());
}

void TestHistory::listsFollowTheJournal()
{
    HistoryFixture f;
    QAbstractItemModelTester tester(f.vm.runs(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The spies tell an insertion from a reset. A reset would make a view rebuild its rows and
    // lose its place, so new runs have to arrive as inserted rows.
    QSignalSpy inserted(f.vm.runs(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(f.vm.runs(), &QAbstractItemModel::modelReset);
    f.vm.selectRun(f.sample.applyRun);

    // A run starting while the screen is open: added on top, recorded without an end.
    JournalRun run;
    run.startedAt = f.h.clock.time;
    run.presetId = f.sample.productionPreset;
    run.presetName = QStringLiteral("Producción");
    const qint64 id = f.h.state->journal().beginRun(run);
    QTRY_COMPARE(f.vm.runs()->rowCount(), 4);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(reset.size(), 0);
    QCOMPARE(f.runIds().constFirst(), id);
    // The new run pushes the open one from row 0 to row 1; the selection follows the run's id, not
    // its row.
    QCOMPARE(f.vm.selectedRunId(), f.sample.applyRun);
    QVERIFY(f.vm.runs()->index(0).data(HistoryRunsModel::RunningRole).toBool());
    f.vm.selectRun(id);
    QCOMPARE(f.vm.selectedRunNotice(), QStringLiteral("Esta ejecución no terminó de registrarse."));

    // Its lines as they are recorded: added below the ones shown, never a reset.
    QAbstractItemModelTester linesTester(f.vm.lines(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Attached after the run is opened, so a reset caused by opening it is not counted against the
    // lines that follow.
    QSignalSpy linesReset(f.vm.lines(), &QAbstractItemModel::modelReset);
    QSignalSpy linesInserted(f.vm.lines(), &QAbstractItemModel::rowsInserted);
    int recorded = 0;
    for (const char *name : {"ONE", "TWO", "THREE"}) {
        JournalLine line;
        line.at = f.h.clock.time;
        line.repository = QStringLiteral("acme/api");
        line.what = JournalLine::What::variable;
        line.name = QString::fromLatin1(name);
        line.outcome = JournalLine::Outcome::created;
        f.h.state->journal().record(id, line);
        ++recorded;
        // Waiting for each line before recording the next keeps the insertions apart; the count of
        // three insertions at the end depends on it.
        QTRY_COMPARE(f.vm.lines()->rowCount(), recorded);
        // Read at once, as the screen would, so a short last block is kept.
        QCOMPARE(f.vm.lines()->index(recorded - 1).data(HistoryLinesModel::LabelRole).toString(),
                 QStringLiteral("variable ") + line.name);
    }
    QCOMPARE(f.vm.lines()->index(2).data(HistoryLinesModel::LabelRole).toString(), QStringLiteral("variable THREE"));
    QCOMPARE(linesReset.size(), 0);
    QCOMPARE(linesInserted.size(), 3);
    // The picker names a preset the journal knows, and one it does not yet.
    QCOMPARE(f.vm.presetNames(), (QStringList{u"Todos los presets"_s, u"Producción"_s, u"Web · Actions"_s}));
    // No run carries this new id, so the picker falls back to "Este preset" and the list empties
    // at once.
    f.vm.setPresetId(uuidText(QUuid::createUuid()));
    QCOMPARE(f.vm.presetNames().value(f.vm.presetIndex()), QStringLiteral("Este preset"));
    QCOMPARE(f.vm.runs()->rowCount(), 0);
}

// Compares the two formats over the same two lines, chosen so that quoting, line breaks, leading
// signs and missing values all occur. Both functions take plain data, so no journal or harness is
// needed.
void TestHistory::exportsByteForByte()
{
    JournalRun run;
    run.id = 7;
    run.presetName = QStringLiteral("Web «prod», v2");
    run.destination = QStringLiteral("Actions");
    JournalLine quoted =
            exportLine(7, QStringLiteral("acme/api"), QStringLiteral("GREETING"), JournalLine::Outcome::updated);
    quoted.before = QStringLiteral("dice \"hola\"\nadiós");
    // In the CSV a cell that begins with =, @, - or + gets an apostrophe in front, so a
    // spreadsheet reads it as text and not as a formula. The JSON keeps the value as it is.
    quoted.after = QStringLiteral("=HYPERLINK(\"x\")");
    JournalLine failed = exportLine(7, QStringLiteral("@acme/web"), QStringLiteral("-X"), JournalLine::Outcome::failed);
    failed.what = JournalLine::What::secret;
    failed.message = QStringLiteral("+Permiso denegado (403).");
    const QList<HistoryExportLine> lines{{quoted, run}, {failed, run}};

    // Fields with a comma, a quote or a line break are put in quotes, with inner quotes doubled.
    // Rows end in CRLF, the last one included, while the line break inside "dice..." stays a bare
    // line feed.
    const QByteArray csv = "Fecha,Ejecución,Preset,Destino,Repositorio,Tipo,Nombre,Resultado,Mensaje,Antes,Después\r\n"
                           "2027-01-02T10:14:05Z,7,\"Web «prod», v2\",Actions,acme/api,Variable,GREETING,Actualizada,,"
                           "\"dice \"\"hola\"\"\nadiós\",\"'=HYPERLINK(\"\"x\"\")\"\r\n"
                           "2027-01-02T10:14:05Z,7,\"Web «prod», v2\",Actions,'@acme/web,Secreto,'-X,Error,"
                           "'+Permiso denegado (403).,,\r\n";
    QCOMPARE(historyCsv(lines), csv);

    // Missing values are null here, while an empty message is an empty string. Kind and outcome
    // are fixed English words, unlike the Spanish ones in the CSV, and the order of the keys is
    // part of the comparison.
    const QByteArray json = R"json([
  {
    "at": "2027-01-02T10:14:05Z",
    "runId": 7,
    "preset": "Web «prod», v2",
    "destination": "Actions",
    "repository": "acme/api",
    "kind": "variable",
    "name": "GREETING",
    "outcome": "updated",
    "message": "",
    "before": "dice \"hola\"\nadiós",
    "after": "=HYPERLINK(\"x\")"
  },
  {
    "at": "2027-01-02T10:14:05Z",
    "runId": 7,
    "preset": "Web «prod», v2",
    "destination": "Actions",
    "repository": "@acme/web",
    "kind": "secret",
    "name": "-X",
    "outcome": "failed",
    "message": "+Permiso denegado (403).",
    "before": null,
    "after": null
  }
]
)json";
    QCOMPARE(historyJson(lines), json);
    QCOMPARE(historyJson({}), QByteArray("[]\n"));
}

void TestHistory::exportThroughTheSaveDialog()
{
    HistoryFixture f;
    f.vm.setRepositoryFilter(QStringLiteral("acme/web"));
    f.vm.applyFilterNow();
    QVERIFY(f.vm.canExport());
    // Only asks for a place to save: the export stays under way until the harness's saver is given
    // an answer through finish().
    f.vm.exportCsv();
    QCOMPARE(f.h.fileSaver.suggested, QStringLiteral("historial.csv"));
    QVERIFY(f.vm.isExporting());
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/historial.csv"));
    QVERIFY(f.h.fileSaver.finish({file, std::nullopt}));
    // The filtered lines of every run: the failed secret, the setting and the removal's line.
    const QByteArray written = f.h.fileSaver.written.value(file);
    QCOMPARE(written, f.vm.exportBytes(false));
    // Each CSV row ends in CRLF, so counting them counts rows: one header and three lines.
    QCOMPARE(written.count("\r\n"), 1 + 3);
    QVERIFY(written.contains("acme/web,Secreto,API_KEY,Error,Permiso denegado (403).,,"));
    QVERIFY(!written.contains("acme/api"));
    QCOMPARE(f.vm.exportMessage(), QStringLiteral("Exportadas 3 líneas."));
    QVERIFY(!f.vm.exportFailed());

    // Cancelled: nothing written, nothing said.
    f.h.fileSaver.written.clear();
    f.vm.exportJson();
    QCOMPARE(f.h.fileSaver.suggested, QStringLiteral("historial.json"));
    QVERIFY(f.h.fileSaver.finish({}));
    QVERIFY(f.h.fileSaver.written.isEmpty());
    QVERIFY(!f.vm.isExporting());

    // A file that cannot be written says so.
    f.h.fileSaver.failWrites = true;
    f.vm.exportJson();
    QVERIFY(f.h.fileSaver.finish({file, std::nullopt}));
    QCOMPARE(f.vm.exportMessage(), QStringLiteral("No se pudo guardar el archivo."));
    QVERIFY(f.vm.exportFailed());
}

// Follows one restore through cancel, success and refusal. The checks read the variable from the
// test server, so they prove what was really written and not just what the screen says.
void TestHistory::restoreAsksThenWritesTheValueBack()
{
    test::TestGitHubServer server;
    server.start();
    server.addRepository("acme/api");
    server.setVariable("acme/api", "REGION", "us-east-1");
    // Passed as the fixture's `before`, so the connection is already stored when the harness
    // starts.
    HistoryFixture f([&](UiHarness &h) {
        storeConnection(h, AppSettings{QString::fromStdString(server.baseURL()), QString(), QStringLiteral("mona-dev")},
                        QByteArray(test::kDefaultTestToken));
    });
    HistoryViewModel &vm = f.vm;
    vm.selectRun(f.sample.applyRun);
    QVERIFY(vm.lines()->index(1).data(HistoryLinesModel::CanRestoreRole).toBool());

    vm.requestRestore(f.sample.variableLine);
    QVERIFY(vm.showRestoreConfirmation());
    // The lookup can come back null, so it is checked before the line is dereferenced.
    const JournalLine *line = vm.lines()->lineById(f.sample.variableLine);
    QVERIFY(line);
    QCOMPARE(vm.restoreConfirmationText(), *restoreDescription(*line));
    QVERIFY(vm.restoreConfirmationText().contains(QStringLiteral("«eu-west-1»")));
    // Cancelled: nothing sent.
    vm.cancelRestore();
    QVERIFY(!vm.showRestoreConfirmation());
    QCOMPARE(server.variables("acme/api").at("REGION"), "us-east-1");

    vm.requestRestore(f.sample.variableLine);
    vm.confirmRestore();
    // Confirming returns while the request is still under way, so the outcome is polled for
    // instead of being read at once.
    QVERIFY(vm.isRestoring());
    QTRY_VERIFY(vm.showRestoreOutcome());
    QCOMPARE(vm.restoreOutcomeTitle(), QStringLiteral("Restaurado"));
    QCOMPARE(server.variables("acme/api").at("REGION"), "eu-west-1");
    // The restore is a run of its own, on top, whose line says what it did.
    QCOMPARE(vm.runs()->rowCount(), 4);
    const JournalRun restore = vm.runs()->runs().constFirst();
    QCOMPARE(restore.kind, JournalRun::Kind::restore);
    QCOMPARE(vm.runs()->index(0).data(HistoryRunsModel::TitleRole).toString(),
             QStringLiteral("Restaurar «REGION» · acme/api"));
    QCOMPARE(vm.runs()->index(0).data(HistoryRunsModel::DetailRole).toString(), QStringLiteral("Restauración"));
    vm.selectNewestRun();
    QCOMPARE(vm.lines()->rowCount(), 1);
    // The reverse of the line being restored: from the value the server held to the one it has
    // again.
    QCOMPARE(vm.lines()->index(0).data(HistoryLinesModel::ChangeRole).toString(),
             QStringLiteral("us-east-1 → eu-west-1"));
    // Dismissed so that the next wait can be met only by the second restore's outcome and not by
    // this one.
    vm.dismissRestoreOutcome();
    QVERIFY(!vm.showRestoreOutcome());

    // GitHub refusing it: the outcome names the failure.
    server.setVariable("acme/api", "REGION", "us-east-1");
    server.injectStatus("PATCH", "/repos/acme/api/actions/variables/REGION", 403);
    // The restore's own run is open at this point, and the line to restore belongs to the apply
    // run.
    vm.selectRun(f.sample.applyRun);
    vm.requestRestore(f.sample.variableLine);
    vm.confirmRestore();
    QTRY_VERIFY(vm.showRestoreOutcome());
    QCOMPARE(vm.restoreOutcomeTitle(), QStringLiteral("No se pudo restaurar"));
    QVERIFY(!vm.restoreOutcomeText().isEmpty());
    QCOMPARE(server.variables("acme/api").at("REGION"), "us-east-1");
}

void TestHistory::linesThatCannotBeRestoredSaySo()
{
    HistoryFixture f;
    f.vm.selectRun(f.sample.applyRun);
    const QString secretRefusal = QStringLiteral("Los secretos no se pueden restaurar: su valor nunca se guarda.");
    QCOMPARE(f.vm.lines()->index(0).data(HistoryLinesModel::RefusalRole).toString(), secretRefusal);
    QVERIFY(!f.vm.lines()->index(0).data(HistoryLinesModel::CanRestoreRole).toBool());
    // A setting without its way back carries no refusal on its row, only no button.
    QCOMPARE(f.vm.lines()->index(3).data(HistoryLinesModel::RefusalRole).toString(), QString());
    QVERIFY(!f.vm.lines()->index(3).data(HistoryLinesModel::CanRestoreRole).toBool());

    // A line that cannot be restored skips the question and goes straight to an outcome that gives
    // the reason, the same text as restoreRefusal.
    for (const qint64 id : {f.sample.secretLine, f.sample.failedLine}) {
        f.vm.requestRestore(id);
        QVERIFY(!f.vm.showRestoreConfirmation());
        QVERIFY(f.vm.showRestoreOutcome());
        QCOMPARE(f.vm.restoreOutcomeText(), restoreRefusal(*f.vm.lines()->lineById(id)));
        // Without this the second pass could be satisfied by the outcome left over from the first.
        f.vm.dismissRestoreOutcome();
    }
}

void TestHistory::journalTroubleIsShownOnceAndNamed()
{
    UiHarness h;
    h.start();
    // A damaged file: moved aside at start, and the app says so once.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("journal.sqlite"));
    {
        // The inner scope closes the file, and so flushes it, before the journal opens the same
        // path.
        QFile damaged(path);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        // An SQLite file starts with a fixed header, so 4096 letters x cannot be taken for a
        // database.
        damaged.write(QByteArray(4096, 'x'));
    }
    h.state->journal().open(path);
    RootViewModel root;
    root.setServices(h.services.get());
    QVERIFY(root.hasJournalProblem());
    QCOMPARE(root.journalAlertText(), h.state->journal().problem());
    // Dismissing on the root also clears the journal's own problem text, so the alert does not
    // come back from there.
    root.dismissJournalProblem();
    QVERIFY(!root.hasJournalProblem());
    QVERIFY(h.state->journal().problem().isEmpty());

    // A run the journal could not keep is named on the screen.
    HistoryViewModel vm;
    vm.setServices(h.services.get());
    QCOMPARE(vm.unrecordedText(), QString());
    // Another program holding the file: the line of the run under way is
    // lost (the run is kept, marked incomplete), and a run begun meanwhile is
    // not recorded at all.
    const QString lockedPath = folder.filePath(QStringLiteral("locked.sqlite"));
    Journal &journal = h.state->journal();
    QVERIFY(journal.open(lockedPath));
    JournalRun held;
    held.startedAt = h.clock.time;
    held.presetName = QStringLiteral("Producción");
    const qint64 heldId = journal.beginRun(held);
    QVERIFY(heldId != 0);
    {
        // The block ends the life of this handle before removeDatabase is called; Qt warns about a
        // connection still in use otherwise.
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        holder.setDatabaseName(lockedPath);
        QVERIFY(holder.open());
        // An exclusive transaction on a second connection keeps the journal from writing until the
        // connection is closed.
        QSqlQuery(holder).exec(QStringLiteral("BEGIN EXCLUSIVE"));
        JournalLine line;
        line.at = h.clock.time;
        line.repository = QStringLiteral("acme/api");
        line.name = QStringLiteral("API_KEY");
        journal.record(heldId, line);
        JournalRun lost;
        lost.startedAt = h.clock.time;
        lost.presetName = QStringLiteral("Web · Actions");
        // Zero is the answer for a run that could not be recorded, which is why heldId was checked
        // against it above.
        QCOMPARE(journal.beginRun(lost), 0);
        holder.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    // Two runs are named: the held one, which lost a line, and the one that could not begin.
    QCOMPARE(journal.unrecordedRuns().size(), 2);
    QVERIFY(vm.unrecordedText().startsWith(QStringLiteral("No se registraron las ejecuciones «Producción»")));
    QVERIFY(vm.unrecordedText().contains(QStringLiteral("«Web · Actions»")));
    QVERIFY(root.hasJournalProblem());

    // Once the journal writes again, the held run ends as incomplete.
    QTest::qWait(2100);
    journal.endRun(heldId);
    vm.reload();
    const int row = vm.runs()->rowOf(heldId);
    QVERIFY(row >= 0);
    // The loss is remembered across the lock: the row written later still says that lines are
    // missing.
    QVERIFY(vm.runs()->index(row).data(HistoryRunsModel::IncompleteRole).toBool());
    vm.selectRun(heldId);
    QVERIFY(vm.selectedRunNotice().startsWith(QStringLiteral("Algunas líneas de esta ejecución no se registraron")));
}

void TestHistory::entriesOpenTheHistory()
{
    UiHarness h;
    h.start();
    SecretSet set = applicablePreset();
    h.state->setSecretSets({set});
    Navigation &navigation = *h.services->navigation();

    PresetEditorViewModel editor;
    editor.setServices(h.services.get());
    editor.setPresetId(uuidText(set.id));
    navigation.setPath({Route::set(set.id)});
    editor.openHistory();
    QCOMPARE(navigation.path(), (QList<Route>{Route::set(set.id), Route::history(set.id)}));
    // Deleting the preset leaves its history open.
    h.state->setSecretSets({});
    // The preset's own page leaves the path while the history with the same id stays.
    QCOMPARE(navigation.path(), (QList<Route>{Route::history(set.id)}));

    // The sheet offers it once its run has ended.
    UploadViewModel sheet;
    sheet.setServices(h.services.get());
    QVERIFY(!sheet.canOpenHistory());
    RepositoryUpload upload;
    upload.repository = QStringLiteral("acme/api");
    // An upload in the list with no run in progress counts as a finished run, which is enough to
    // offer the history.
    h.state->uploadEngine().setUploads({upload});
    QVERIFY(sheet.canOpenHistory());
    navigation.setShowUploadSheet(true);
    sheet.openHistory();
    QVERIFY(!navigation.showUploadSheet());
    // The earlier path is replaced, not extended: the preset's history is gone and the latest run
    // stands alone.
    QCOMPARE(navigation.path(), (QList<Route>{Route::latestRun()}));
}

// The test class is declared in this .cpp, so the moc output has to be included below; without it
// the link fails for lack of the class's meta-object.
QTEST_MAIN(TestHistory)
#include "tst_history.moc"
