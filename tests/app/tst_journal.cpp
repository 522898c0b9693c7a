// The journal's file: what it keeps and gives back, its filters, its
// schema's migrations, and what it does with a file it cannot use.

#include "app/journal/journal.h"

#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace talvora;

Q_DECLARE_METATYPE(talvora::JournalFilter)

namespace {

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

int fileMode(const QString &path)
{
    struct stat info
    { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 0777);
}

// Runs SQL on the file through a connection of the test's own.
class RawFile
{
public:
    explicit RawFile(const QString &path) : m_name(QStringLiteral("raw-") + QString::number(++counter))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.open();
    }
    ~RawFile()
    {
        QSqlDatabase::database(m_name).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlQuery exec(const QString &sql)
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        query.exec(sql);
        return query;
    }
    QVariant value(const QString &sql)
    {
        QSqlQuery query = exec(sql);
        return query.next() ? query.value(0) : QVariant();
    }

private:
    static inline int counter = 0;
    QString m_name;
};

} // namespace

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
    void newerFileIsLeftAlone();
    void closedJournalRecordsNothing();
    void lockTakenMidRun();
};

void TestJournal::recordsAndReadsBack()
{
    QTemporaryDir dir;
    Journal journal;
    QVERIFY(journal.open(dir.filePath(QStringLiteral("journal.sqlite"))));
    QVERIFY(journal.problem().isEmpty());

    const QUuid preset = QUuid::createUuid();
    const qint64 first = journal.beginRun(applyRun(QStringLiteral("Web · Actions"), preset));
    QVERIFY(first > 0);
    JournalLine variable = line(QStringLiteral("acme/web"), JournalLine::What::variable, QStringLiteral("REGION"));
    variable.before = QStringLiteral("eu-west-1");
    variable.after = QStringLiteral("eu-south-2");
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
    QCOMPARE(runs.at(1).presetId, std::optional<QUuid>(preset));
    QCOMPARE(runs.at(1).presetName, QStringLiteral("Web · Actions"));
    QCOMPARE(runs.at(1).startedAt, QDateTime(QDate(2027, 1, 2), QTime(10, 14), Qt::UTC));
    QVERIFY(runs.at(1).endedAt);
    QCOMPARE(runs.at(1).lineCount, 2);
    QCOMPARE(runs.at(1).failedCount, 1);
    QVERIFY(!runs.at(1).incomplete);
    QCOMPARE(reopened.run(first), std::optional<JournalRun>(runs.at(1)));

    const std::vector<qint64> ids = reopened.lineIds({});
    QCOMPARE(ids.size(), size_t(3));
    const QList<JournalLine> lines = reopened.lines({ids.at(1), ids.at(2), ids.at(0)});
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0).runId, first);
    QCOMPARE(lines.at(0).before, std::optional<QString>(QStringLiteral("eu-west-1")));
    QCOMPARE(lines.at(0).after, std::optional<QString>(QStringLiteral("eu-south-2")));
    QCOMPARE(lines.at(0).restore, variable.restore);
    QCOMPARE(lines.at(0).at.toMSecsSinceEpoch(), variable.at.toMSecsSinceEpoch());
    QCOMPARE(lines.at(1).outcome, JournalLine::Outcome::failed);
    QCOMPARE(lines.at(1).message, QStringLiteral("No se envió"));
    QVERIFY(!lines.at(1).before);
    QCOMPARE(lines.at(2).runId, second); // the newest run's lines come first
    QCOMPARE(lines.at(2).outcome, JournalLine::Outcome::created);
    QCOMPARE(reopened.lineIds({}, first), (std::vector<qint64>{ids.at(1), ids.at(2)}));
}

void TestJournal::filters_data()
{
    QTest::addColumn<JournalFilter>("filter");
    QTest::addColumn<QStringList>("names"); // of the lines found, in order
    QTest::addColumn<int>("runs");

    QTest::newRow("none") << JournalFilter{} << QStringList{"C", "A", "B_Región"} << 2;
    QTest::newRow("repository, any case")
            << JournalFilter{QStringLiteral("ACME/W")} << QStringList{"A", "B_Región"} << 1;
    QTest::newRow("name, inside") << JournalFilter{{}, QStringLiteral("región")} << QStringList{"B_Región"} << 1;
    QTest::newRow("search in before") << JournalFilter{{}, {}, {}, QStringLiteral("PROD-42")} << QStringList{"A"} << 1;
    QTest::newRow("search in preset name")
            << JournalFilter{{}, {}, {}, QStringLiteral("otro")} << QStringList{"C"} << 1;
    QTest::newRow("search in message") << JournalFilter{{}, {}, {}, QStringLiteral("no encontrado")} << QStringList{"C"}
                                       << 1;
    QTest::newRow("nothing matches") << JournalFilter{QStringLiteral("zzz")} << QStringList{} << 0;
    QTest::newRow("a quote is text") << JournalFilter{{}, {}, {}, QStringLiteral("' OR 1=1 --")} << QStringList{} << 0;
}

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
    QCOMPARE(journal.runs(filter).size(), runs);

    // The preset alone, and with a text.
    JournalFilter byPreset = filter;
    byPreset.presetId = journal.run(first)->presetId;
    QStringList ofFirst;
    for (const JournalLine &l : journal.lines(journal.lineIds(byPreset)))
        ofFirst.append(l.name);
    QStringList expected = names;
    expected.removeAll(QStringLiteral("C"));
    QCOMPARE(ofFirst, expected);
}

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
    JournalRun restore;
    restore.kind = JournalRun::Kind::restore;
    restore.destination = QStringLiteral("acme/web");
    journal.endRun(journal.beginRun(restore));

    const QList<std::pair<QUuid, QString>> expected{{api, QStringLiteral("API")}, {web, QStringLiteral("Web")}};
    QCOMPARE(journal.presets(), expected);
    QCOMPARE(journal.runs(JournalFilter{{}, {}, web}).size(), 2);
}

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
    QCOMPARE(fileMode(path + QStringLiteral("-wal")), 0600);

    // WAL, and every answered line already in the file.
    RawFile raw(path);
    QCOMPARE(raw.value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM lines")).toInt(), 1);
}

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
    QVERIFY(again.open(path));
    QCOMPARE(again.runs().size(), 1);
}

void TestJournal::newerFileIsLeftAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    {
        RawFile raw(path);
        raw.exec(QStringLiteral("CREATE TABLE future (x)"));
        raw.exec(QStringLiteral("PRAGMA user_version = 99"));
    }
    Journal journal;
    QSignalSpy problem(&journal, &Journal::problemChanged);
    QVERIFY(!journal.open(path));
    QCOMPARE(problem.size(), 1);
    QVERIFY(journal.problem().contains(QStringLiteral("versión más nueva")));
    QCOMPARE(journal.beginRun(applyRun(QStringLiteral("Web"))), 0);
    RawFile raw(path);
    QCOMPARE(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), 99);
    QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM future")).toInt(), 0);
}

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
    const qint64 run = journal.beginRun(applyRun(QStringLiteral("Web")));
    journal.record(run, line(QStringLiteral("acme/web"), JournalLine::What::variable, QStringLiteral("A")));

    RawFile other(path);
    other.exec(QStringLiteral("BEGIN EXCLUSIVE"));
    // Lost while the lock holds, and said once; the later ones are not even tried.
    QSignalSpy problem(&journal, &Journal::problemChanged);
    for (const char *name : {"B", "C", "D"})
        journal.record(run, line(QStringLiteral("acme/web"), JournalLine::What::variable, QString::fromLatin1(name)));
    QVERIFY2(journal.problem().contains(QStringLiteral("bloqueado")), qPrintable(journal.problem()));
    QVERIFY(journal.problem().contains(QStringLiteral("«Web», 2 ene 2027")));
    QCOMPARE(journal.unrecordedRuns().size(), 1);
    QVERIFY(problem.size() <= 2);
    other.exec(QStringLiteral("ROLLBACK"));

    // Its end is written once the file is free again, with the run marked incomplete.
    journal.endRun(run);
    const std::optional<JournalRun> stored = journal.run(run);
    QVERIFY(stored);
    QCOMPARE(stored->lineCount, 1);
    QVERIFY(stored->incomplete);
    QVERIFY(stored->endedAt);
}

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
