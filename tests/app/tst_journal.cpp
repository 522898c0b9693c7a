// The journal's file: what it keeps and gives back, its filters, its
// schema's migrations, and what it does with a file it cannot use.

#include "app/journal/journal.h"

#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace talvora;

// Lets filters_data() put a JournalFilter in a test table: addColumn() and QFETCH reach the type
// through Qt's metatype system. The macro has to stand outside every namespace, hence the
// qualified name.
Q_DECLARE_METATYPE(talvora::JournalFilter)

namespace {

// The start is a fixed UTC time, so tests can compare it exactly and find its date in an alert.
// Each call without a preset id gets a fresh random one, so two such runs belong to different
// presets even under one name.
JournalRun applyRun(const QString &presetName, const QUuid &presetId = QUuid::createUuid())
{
    JournalRun run;
    run.kind = JournalRun::Kind::apply;
    run.startedAt = QDateTime(QDate(2027, 1, 2), QTime(10, 14), Qt::UTC);
    run.presetId = presetId;
    run.presetName = presetName;
    run.destination = QStringLiteral("Actions");
    return run;
}

// Leaves the run id alone, since record() is told the run separately. Before, after, message and
// restore data stay empty until a test sets them.
JournalLine line(const QString &repository, JournalLine::What what, const QString &name,
                 JournalLine::Outcome outcome = JournalLine::Outcome::updated)
{
    JournalLine l;
    l.at = QDateTime::currentDateTimeUtc();
    l.repository = repository;
    l.what = what;
    l.name = name;
    l.outcome = outcome;
    return l;
}

// The permission bits alone, or -1 when the file cannot be examined. No mode equals -1, so a
// missing file fails the comparison instead of passing as some mode.
int fileMode(const QString &path)
{
    struct stat info
    { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // The mask drops the file type bits: a regular file's 0100600 becomes 0600.
    return int(info.st_mode & 0777);
}

// Runs SQL on the file through a connection of the test's own.
class RawFile
{
public:
    // Qt keeps connections in one table by name, and adding a name twice replaces the earlier
    // connection. Counting up first gives "raw-1", "raw-2" and so on, so several RawFiles can be
    // open on one path.
    explicit RawFile(const QString &path) : m_name(QStringLiteral("raw-") + QString::number(++counter))
    {
        // This handle is local and gone when the constructor ends; the other methods look the
        // connection up by name. A handle kept as a member would still be alive in the
        // destructor's removeDatabase().
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.open();
    }
    ~RawFile()
    {
        // The temporary handle dies with this statement, so no handle from here is in use when the
        // connection is removed. Queries returned by exec() must be gone by then too.
        QSqlDatabase::database(m_name).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    // A failed statement is not reported here; the returned query carries the error, and a caller
    // who cares asks its lastError().
    QSqlQuery exec(const QString &sql)
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        query.exec(sql);
        return query;
    }
    // The first column of the first row. Without a row the QVariant is invalid, which toInt()
    // reads as 0 and toString() as an empty string.
    QVariant value(const QString &sql)
    {
        QSqlQuery query = exec(sql);
        return query.next() ? query.value(0) : QVariant();
    }

private:
    // Shared by all instances and never reset, so a name is not reused within the process.
    static inline int counter = 0;
    QString m_name;
};

} // namespace

// QtTest runs the private slots in the order declared, and a slot ending in _data only fills the
// table for its namesake. Each test makes its own journal, with its file in a temporary folder of
// its own where it needs one, so no test builds on what another left.
class TestJournal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recordsAndReadsBack();
    void filters_data();
    void filters();
    void presetsByLastName();
    void fileIsTheUsersAlone();
    void migratesFromAnEmptyFile();
    void migratesAFirstVersionFile();
    void newerFileIsLeftAlone_data();
    void newerFileIsLeftAlone();
    void closedJournalRecordsNothing();
    void lockTakenMidRun();
    void folderThatCannotBeMade();
};

// Writes two runs through one journal and reads them through a second on the same path. The first
// run is ended and the second is not, so both states of a run come back from the file. The writing
// journal stays open meanwhile, so the reader works beside a live connection.
void TestJournal::recordsAndReadsBack()
{
    QTemporaryDir dir;
    Journal journal;
    QVERIFY(journal.open(dir.filePath(QStringLiteral("journal.sqlite"))));
    QVERIFY(journal.problem().isEmpty());

    const QUuid preset = QUuid::createUuid();
    const qint64 first = journal.beginRun(applyRun(QStringLiteral("Web · Actions"), preset));
    QVERIFY(first > 0);
    // One line with before, after and restore data, and one with only a message: the optional
    // fields are tried both filled and empty.
    JournalLine variable = line(QStringLiteral("acme/web"), JournalLine::What::variable, QStringLiteral("REGION"));
    variable.before = QStringLiteral("eu-west-1");
    variable.after = QStringLiteral("eu-south-2");
    // Here these are only bytes that must come back unchanged; nothing in this test reads their
    // meaning.
    variable.restore = R"({"kind":"variable","value":"eu-west-1"})";
    JournalLine failed = line(QStringLiteral("acme/api"), JournalLine::What::secret, QStringLiteral("TOKEN"),
                              JournalLine::Outcome::failed);
    failed.message = QStringLiteral("No se envió");
    journal.record(first, variable);
    journal.record(first, failed);
    journal.endRun(first);
    JournalRun retry = applyRun(QStringLiteral("Web · Actions"), preset);
    retry.retry = true;
    const qint64 second = journal.beginRun(retry);
    journal.record(second,
                   line(QStringLiteral("acme/api"), JournalLine::What::secret, QStringLiteral("TOKEN"),
                        JournalLine::Outcome::created));

    // Read back from the file by a second journal, as after a restart.
    Journal reopened;
    QVERIFY(reopened.open(journal.path()));
    const QList<JournalRun> runs = reopened.runs();
    QCOMPARE(runs.size(), 2);
    QCOMPARE(runs.at(0).id, second); // newest first
    QVERIFY(runs.at(0).retry);
    QVERIFY(!runs.at(0).endedAt); // still running (or the process died in it)
    // QCOMPARE wants both sides of one type, so the expected id is wrapped in an optional; a run
    // without a preset would fail here too.
    QCOMPARE(runs.at(1).presetId, std::optional<QUuid>(preset));
    QCOMPARE(runs.at(1).presetName, QStringLiteral("Web · Actions"));
    QCOMPARE(runs.at(1).startedAt, QDateTime(QDate(2027, 1, 2), QTime(10, 14), Qt::UTC));
    QVERIFY(runs.at(1).endedAt);
    // Two lines went to the first run, one updated and one failed, which gives the counts 2 and 1.
    QCOMPARE(runs.at(1).lineCount, 2);
    QCOMPARE(runs.at(1).failedCount, 1);
    QVERIFY(!runs.at(1).incomplete);
    // The single lookup and the list must agree on the whole run, not just on its id.
    QCOMPARE(reopened.run(first), std::optional<JournalRun>(runs.at(1)));

    // Without a filter the ids come newest run first and, within a run, in the order recorded: 0
    // is the retry's line, 1 the variable and 2 the failed secret. They are then asked for as 1,
    // 2, 0, and lines() has to answer in that order.
    const std::vector<qint64> ids = reopened.lineIds({});
    QCOMPARE(ids.size(), size_t(3));
    const QList<JournalLine> lines = reopened.lines({ids.at(1), ids.at(2), ids.at(0)});
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0).runId, first);
    QCOMPARE(lines.at(0).before, std::optional<QString>(QStringLiteral("eu-west-1")));
    QCOMPARE(lines.at(0).after, std::optional<QString>(QStringLiteral("eu-south-2")));
    QCOMPARE(lines.at(0).restore, variable.restore);
    // Compared as milliseconds since the epoch: the instant must survive, whatever time zone it is
    // read back in.
    QCOMPARE(lines.at(0).at.toMSecsSinceEpoch(), variable.at.toMSecsSinceEpoch());
    QCOMPARE(lines.at(1).outcome, JournalLine::Outcome::failed);
    QCOMPARE(lines.at(1).message, QStringLiteral("No se envió"));
    QVERIFY(!lines.at(1).before);
    QCOMPARE(lines.at(2).runId, second); // the newest run's lines come first
    QCOMPARE(lines.at(2).outcome, JournalLine::Outcome::created);
    // With a run id the list is limited to that run and keeps the order recorded.
    QCOMPARE(reopened.lineIds({}, first), (std::vector<qint64>{ids.at(1), ids.at(2)}));
}

// The filters are filled by position: repository, name, preset id and free text. A leading {}
// leaves that field out of the search, so each row tries one field alone.
void TestJournal::filters_data()
{
    QTest::addColumn<JournalFilter>("filter");
    QTest::addColumn<QStringList>("names"); // of the lines found, in order
    QTest::addColumn<int>("runs");

    // C comes first because its run is the newer one; A and B_Región follow in the order they were
    // recorded in theirs.
    QTest::newRow("none") << JournalFilter{} << QStringList{"C", "A", "B_Región"} << 2;
    // Part of a name is enough and case is ignored on both sides: the two lines were stored as
    // acme/web and Acme/Web. They share a run, so two lines make one run.
    QTest::newRow("repository, any case")
            << JournalFilter{QStringLiteral("ACME/W")} << QStringList{"A", "B_Región"} << 1;
    QTest::newRow("name, inside") << JournalFilter{{}, QStringLiteral("región")} << QStringList{"B_Región"} << 1;
    QTest::newRow("search in before") << JournalFilter{{}, {}, {}, QStringLiteral("PROD-42")} << QStringList{"A"} << 1;
    // The text is in the name of the preset, "Otro preset", which belongs to the run and not to
    // the line; the line is found through its run.
    QTest::newRow("search in preset name")
            << JournalFilter{{}, {}, {}, QStringLiteral("otro")} << QStringList{"C"} << 1;
    QTest::newRow("search in message") << JournalFilter{{}, {}, {}, QStringLiteral("no encontrado")} << QStringList{"C"}
                                       << 1;
    QTest::newRow("nothing matches") << JournalFilter{QStringLiteral("zzz")} << QStringList{} << 0;
    // No line holds this text, so nothing is found. Were it pasted into the SQL instead of
    // compared as a value, OR 1=1 could match every line.
    QTest::newRow("a quote is text") << JournalFilter{{}, {}, {}, QStringLiteral("' OR 1=1 --")} << QStringList{} << 0;
}

// Builds the same two runs for every row of the table: the first with A and B_Región, the second
// with C. The row's filter is then tried by itself and again with a preset added.
void TestJournal::filters()
{
    QFETCH(JournalFilter, filter);
    QFETCH(QStringList, names);
    QFETCH(int, runs);

    QTemporaryDir dir;
    Journal journal;
    QVERIFY(journal.open(dir.filePath(QStringLiteral("journal.sqlite"))));
    const qint64 first = journal.beginRun(applyRun(QStringLiteral("Web")));
    JournalLine a = line(QStringLiteral("acme/web"), JournalLine::What::variable, QStringLiteral("A"));
    a.before = QStringLiteral("prod-42");
    journal.record(first, a);
    // The repository differs from A's in case only, so the stored side has to be folded as well as
    // the filter's.
    journal.record(first, line(QStringLiteral("Acme/Web"), JournalLine::What::variable, QStringLiteral("B_Región")));
    journal.endRun(first);
    const qint64 second = journal.beginRun(applyRun(QStringLiteral("Otro preset")));
    JournalLine c = line(QStringLiteral("beta/api"), JournalLine::What::secret, QStringLiteral("C"),
                         JournalLine::Outcome::failed);
    c.message = QStringLiteral("No encontrado");
    journal.record(second, c);
    journal.endRun(second);

    QStringList found;
    for (const JournalLine &l : journal.lines(journal.lineIds(filter)))
        found.append(l.name);
    QCOMPARE(found, names);
    // A run counts once however many of its lines match.
    QCOMPARE(journal.runs(filter).size(), runs);

    // The preset alone, and with a text.
    JournalFilter byPreset = filter;
    // C belongs to the other preset, so adding the first run's preset must take C away and leave
    // the rest in order. Without another filter, C, A, B_Región becomes A, B_Región; for "otro",
    // which finds only C, nothing is left.
    byPreset.presetId = journal.run(first)->presetId;
    QStringList ofFirst;
    for (const JournalLine &l : journal.lines(journal.lineIds(byPreset)))
        ofFirst.append(l.name);
    QStringList expected = names;
    expected.removeAll(QStringLiteral("C"));
    QCOMPARE(ofFirst, expected);
}

// A preset that was renamed between runs is listed once, under the name of its latest run: "Web
// antiguo" gives way to "Web".
void TestJournal::presetsByLastName()
{
    QTemporaryDir dir;
    Journal journal;
    QVERIFY(journal.open(dir.filePath(QStringLiteral("journal.sqlite"))));
    const QUuid web = QUuid::createUuid();
    const QUuid api = QUuid::createUuid();
    journal.endRun(journal.beginRun(applyRun(QStringLiteral("Web antiguo"), web)));
    journal.endRun(journal.beginRun(applyRun(QStringLiteral("API"), api)));
    journal.endRun(journal.beginRun(applyRun(QStringLiteral("Web"), web)));
    // This run has no preset id, so it must add no entry to the list of presets.
    JournalRun restore;
    restore.kind = JournalRun::Kind::restore;
    restore.destination = QStringLiteral("acme/web");
    journal.endRun(journal.beginRun(restore));

    const QList<std::pair<QUuid, QString>> expected{{api, QStringLiteral("API")}, {web, QStringLiteral("Web")}};
    QCOMPARE(journal.presets(), expected);
    // The filter goes by id, so it finds the run under the old name as well.
    QCOMPARE(journal.runs(JournalFilter{{}, {}, web}).size(), 2);
}

// Neither "data" nor "data/talvora" exists yet, so open() has to make both before it can create
// the file.
void TestJournal::fileIsTheUsersAlone()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data/talvora"));
    const QString path = folder + QStringLiteral("/journal.sqlite");
    Journal journal;
    QVERIFY(journal.open(path));
    journal.record(journal.beginRun(applyRun(QStringLiteral("Web"))),
                   line(QStringLiteral("acme/web"), JournalLine::What::variable, QStringLiteral("A")));
    QCOMPARE(fileMode(folder), 0700);
    QCOMPARE(fileMode(path), 0600);
    // SQLite removes the WAL when the last connection closes, so this is checked while the journal
    // is open and has written something.
    QCOMPARE(fileMode(path + QStringLiteral("-wal")), 0600);

    // WAL, and every answered line already in the file.
    RawFile raw(path);
    // WAL mode is kept in the file itself, which is why a separate connection sees it.
    QCOMPARE(raw.value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    // The run was never ended and the journal is still open, so a count of 1 shows that record()
    // commits each line by itself.
    QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM lines")).toInt(), 1);
}

// SQLite takes a file of zero bytes for an empty database whose user_version is 0, so open() has
// the whole schema to create.
void TestJournal::migratesFromAnEmptyFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    {
        // A file that exists but holds nothing yet (version 0).
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    Journal journal;
    QVERIFY(journal.open(path));
    QVERIFY(journal.problem().isEmpty());
    RawFile raw(path);
    QCOMPARE(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), Journal::schemaVersion);
    QVERIFY(journal.beginRun(applyRun(QStringLiteral("Web"))) > 0);

    // Opening again changes nothing.
    Journal again;
    // The first journal is still open here; the second must find the current version and leave the
    // run already stored.
    QVERIFY(again.open(path));
    QCOMPARE(again.runs().size(), 1);
}

void TestJournal::migratesAFirstVersionFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    {
        // The first version's schema, as its builds left it, with one run of one line.
        RawFile raw(path);
        // The order matters: the trigger exists before the line is inserted, so it does the
        // counting. The run gets id 1 as the first row of its table, and the line names run 1 with
        // outcome 4, which raises line_count and failed_count from 0 to 1. The version number goes
        // in last.
        for (const char *statement :
             {"CREATE TABLE runs (id INTEGER PRIMARY KEY, kind INTEGER NOT NULL, started_at INTEGER NOT NULL,"
              " ended_at INTEGER, preset_id TEXT, preset_name TEXT NOT NULL, destination TEXT NOT NULL,"
              " retry INTEGER NOT NULL DEFAULT 0, line_count INTEGER NOT NULL DEFAULT 0,"
              " failed_count INTEGER NOT NULL DEFAULT 0, incomplete INTEGER NOT NULL DEFAULT 0)",
              "CREATE INDEX runs_preset ON runs (preset_id, id)",
              "CREATE TABLE lines (id INTEGER PRIMARY KEY, run_id INTEGER NOT NULL REFERENCES runs (id),"
              " at INTEGER NOT NULL, repository TEXT NOT NULL, what INTEGER NOT NULL, name TEXT NOT NULL,"
              " outcome INTEGER NOT NULL, message TEXT NOT NULL, before TEXT, after TEXT, restore BLOB,"
              " repository_key TEXT NOT NULL, name_key TEXT NOT NULL, search_key TEXT NOT NULL)",
              "CREATE INDEX lines_run ON lines (run_id, id)",
              "CREATE TRIGGER lines_count AFTER INSERT ON lines BEGIN UPDATE runs SET line_count = line_count + 1,"
              " failed_count = failed_count + (NEW.outcome = 4) WHERE id = NEW.run_id; END",
              "INSERT INTO runs (kind, started_at, ended_at, preset_id, preset_name, destination)"
              " VALUES (0, 1798193640000, 1798193700000, 'B8D0C5D2-5E54-4D4C-9B6C-2C5F1B0B7A10', 'Web', 'Actions')",
              "INSERT INTO lines (run_id, at, repository, what, name, outcome, message, before, after,"
              " repository_key, name_key, search_key) VALUES (1, 1798193650000, 'acme/web', 1, 'REGION', 4,"
              " 'No se envió', 'eu', 'us', 'acme/web', 'region', 'acme/web region')",
              "PRAGMA user_version = 1"})
            QVERIFY(raw.exec(QString::fromUtf8(statement)).lastError().type() == QSqlError::NoError);
    }
    Journal journal;
    QVERIFY(journal.open(path));
    QVERIFY(journal.problem().isEmpty());
    const QList<JournalRun> runs = journal.runs();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs[0].presetName, QStringLiteral("Web"));
    QCOMPARE(runs[0].lineCount, 1);
    QCOMPARE(runs[0].failedCount, 1);
    // The migrated line has to be found in another case too: "ACME" is part of "acme/web" once
    // case is ignored.
    const QList<JournalLine> lines = journal.lines(journal.lineIds({QStringLiteral("ACME")}));
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].before, std::optional<QString>(QStringLiteral("eu")));

    // It records on: its run counts from its lines, the old trigger gone.
    const qint64 run = journal.beginRun(applyRun(QStringLiteral("Web")));
    journal.record(run, line(QStringLiteral("acme/web"), JournalLine::What::variable, QStringLiteral("A")));
    // The one line just recorded must count once, neither missed nor counted twice by an old
    // trigger.
    QCOMPARE(journal.run(run)->lineCount, 1);
    RawFile raw(path);
    QCOMPARE(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), Journal::schemaVersion);
    QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'")).toInt(), 0);
}

// Versions too high and below zero are refused alike but explained differently, so each row names
// the words its alert must hold.
void TestJournal::newerFileIsLeftAlone_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("alert");
    QTest::newRow("a newer build's") << 99 << QStringLiteral("versión más nueva");
    QTest::newRow("no version of ours") << -3 << QStringLiteral("no conoce");
}

// open() must refuse the file, say so once and leave it as it was. The table "future" and the
// version number are read again afterwards to show that neither was replaced by the journal's own
// schema.
void TestJournal::newerFileIsLeftAlone()
{
    QFETCH(int, version);
    QFETCH(QString, alert);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    {
        RawFile raw(path);
        raw.exec(QStringLiteral("CREATE TABLE future (x)"));
        raw.exec(QStringLiteral("PRAGMA user_version = ") + QString::number(version));
    }
    Journal journal;
    // Attached before open(), which is where the signal is sent.
    QSignalSpy problem(&journal, &Journal::problemChanged);
    QVERIFY(!journal.open(path));
    QCOMPARE(problem.size(), 1);
    QVERIFY(journal.problem().contains(alert));
    // 0 stands for a run that is not recorded; real ids are above 0.
    QCOMPARE(journal.beginRun(applyRun(QStringLiteral("Web"))), 0);
    RawFile raw(path);
    QCOMPARE(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), version);
    QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM future")).toInt(), 0);
}

// An id of 0 can be handed on to record() and endRun(), which then do nothing. Callers need not
// check whether the journal took the run.
void TestJournal::closedJournalRecordsNothing()
{
    Journal journal;
    QVERIFY(!journal.isOpen());
    const qint64 id = journal.beginRun(applyRun(QStringLiteral("Web")));
    QCOMPARE(id, 0);
    journal.record(id, line(QStringLiteral("acme/web"), JournalLine::What::variable, QStringLiteral("A")));
    journal.endRun(id);
    QVERIFY(journal.runs().isEmpty());
    QVERIFY(journal.lineIds({}).empty());
    // Never opened: nothing to say, nothing lost.
    QVERIFY(journal.problem().isEmpty());
    QVERIFY(journal.unrecordedRuns().isEmpty());
}

void TestJournal::lockTakenMidRun()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    Journal journal;
    QVERIFY(journal.open(path));
    // A goes in before the lock is taken, so it is the one line the file must hold at the end.
    const qint64 run = journal.beginRun(applyRun(QStringLiteral("Web")));
    journal.record(run, line(QStringLiteral("acme/web"), JournalLine::What::variable, QStringLiteral("A")));

    RawFile other(path);
    // In WAL mode this keeps other connections from writing, while they can still read.
    other.exec(QStringLiteral("BEGIN EXCLUSIVE"));
    // Lost while the lock holds, and said once; the later ones are not even tried.
    QSignalSpy problem(&journal, &Journal::problemChanged);
    for (const char *name : {"B", "C", "D"})
        journal.record(run, line(QStringLiteral("acme/web"), JournalLine::What::variable, QString::fromLatin1(name)));
    QVERIFY2(journal.problem().contains(QStringLiteral("bloqueado")), qPrintable(journal.problem()));
    // The alert names the run by its preset and the date applyRun() gave it.
    QVERIFY(journal.problem().contains(QStringLiteral("«Web», 2 ene 2027")));
    // Three lines were lost but they belong to one run, which is listed once.
    QCOMPARE(journal.unrecordedRuns().size(), 1);
    // The lost lines must not each bring a signal of their own.
    QVERIFY(problem.size() <= 2);
    // Released before endRun(), so the run's end and its incomplete mark can reach the file.
    other.exec(QStringLiteral("ROLLBACK"));

    // Its end is written once the file is free again, with the run marked incomplete.
    journal.endRun(run);
    const std::optional<JournalRun> stored = journal.run(run);
    QVERIFY(stored);
    // Only A counts: B, C and D are not written later, which is what the incomplete mark tells the
    // reader.
    QCOMPARE(stored->lineCount, 1);
    QVERIFY(stored->incomplete);
    QVERIFY(stored->endedAt);
}

// Unlike a journal never opened, one that failed to open keeps a list of the runs it could not
// record and names them in its alert.
void TestJournal::folderThatCannotBeMade()
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("data"))); // a file where the folder should be
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Journal journal;
    QSignalSpy problem(&journal, &Journal::problemChanged);
    QVERIFY(!journal.open(dir.filePath(QStringLiteral("data/talvora/journal.sqlite"))));
    QCOMPARE(problem.size(), 1);
    QVERIFY2(journal.problem().startsWith(QStringLiteral("No se pudo abrir el historial (")),
             qPrintable(journal.problem()));
    // Runs go on unrecorded, and the alert names them.
    QCOMPARE(journal.beginRun(applyRun(QStringLiteral("Web"))), 0);
    QCOMPARE(journal.unrecordedRuns().size(), 1);
    QVERIFY(journal.problem().contains(journal.unrecordedRuns().first()));
    // Dismissing the alert empties its text, even though the journal still has no file.
    journal.clearProblem();
    QVERIFY(journal.problem().isEmpty());
}

// Runs without a GUI application. The moc file is included below because the class with Q_OBJECT
// is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
