/*
 * Keeps a history of runs and their lines in one SQLite file and reads it back through filters.
 * Opening the file prepares it on disk, upgrades its schema and readies two reusable statements. A
 * run is begun first, which registers its id as active; lines count only for an active id, and
 * ending the run removes it. Database errors met while the file is open go through Private::fail,
 * which backs off from a lock, or sets a damaged file aside and starts a new one. Whatever is lost
 * on the way is named in the problem text. Line reads go in two stages: ids by filter, then rows
 * by id.
 */
#include "app/journal/journal.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTimeZone>
#include <QTimer>
#include <QVariant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace talvora {

namespace {

// Each entry takes the file from the version of its index to the next one;
// a new version is one more entry here and schemaVersion + 1.
// The *_key columns hold case-folded copies, so a filter is a plain instr().
const std::vector<QStringList> &migrations()
{
    // Each string holds one statement, since Qt's SQLite driver runs one per exec; the semicolons
    // inside the trigger body belong to its single CREATE. Keep the existing entries as they are:
    // files already past a step never run it again, so an edit there would give old and new files
    // different schemas.
    static const std::vector<QStringList> list{
            // 0 → 1
            {
                    QStringLiteral("CREATE TABLE runs ("
                                   " id INTEGER PRIMARY KEY,"
                                   " kind INTEGER NOT NULL,"
                                   " started_at INTEGER NOT NULL,"
                                   " ended_at INTEGER,"
                                   " preset_id TEXT,"
                                   " preset_name TEXT NOT NULL,"
                                   " destination TEXT NOT NULL,"
                                   " retry INTEGER NOT NULL DEFAULT 0,"
                                   " line_count INTEGER NOT NULL DEFAULT 0,"
                                   " failed_count INTEGER NOT NULL DEFAULT 0,"
                                   " incomplete INTEGER NOT NULL DEFAULT 0)"),
                    QStringLiteral("CREATE INDEX runs_preset ON runs (preset_id, id)"),
                    QStringLiteral("CREATE TABLE lines ("
                                   " id INTEGER PRIMARY KEY,"
                                   " run_id INTEGER NOT NULL REFERENCES runs (id),"
                                   " at INTEGER NOT NULL,"
                                   " repository TEXT NOT NULL,"
                                   " what INTEGER NOT NULL,"
                                   " name TEXT NOT NULL,"
                                   " outcome INTEGER NOT NULL,"
                                   " message TEXT NOT NULL,"
                                   " before TEXT,"
                                   " after TEXT,"
                                   " restore BLOB,"
                                   " repository_key TEXT NOT NULL,"
                                   " name_key TEXT NOT NULL,"
                                   " search_key TEXT NOT NULL)"),
                    QStringLiteral("CREATE INDEX lines_run ON lines (run_id, id)"),
                    // The run's counts follow its lines, in the line's own transaction.
                    QStringLiteral("CREATE TRIGGER lines_count AFTER INSERT ON lines BEGIN"
                                   " UPDATE runs SET line_count = line_count + 1,"
                                   " failed_count = failed_count + (NEW.outcome = 4)"
                                   " WHERE id = NEW.run_id; END"),
            },
            // 1 → 2: the counts are read from an index instead of kept by a
            // trigger, which cost every line a second page write.
            {
                    QStringLiteral("DROP TRIGGER lines_count"),
                    QStringLiteral("DROP INDEX lines_run"),
                    QStringLiteral("CREATE INDEX lines_run ON lines (run_id, id, outcome)"),
            },
    };
    return list;
}

// The number 4 is also written into the SQL of runColumns and into the trigger of the first step,
// and stored rows hold it. Renumbering the enum would change what existing files mean, so the
// assertion stops the build.
constexpr int failedOutcome = int(JournalLine::Outcome::failed);
static_assert(failedOutcome == 4, "files count outcome 4 as failed");

// A run's columns, with its counts read from the lines' index.
const QString runColumns =
        QStringLiteral("r.id, r.kind, r.started_at, r.ended_at, r.preset_id, r.preset_name, r.destination, r.retry,"
                       " (SELECT count(*) FROM lines c WHERE c.run_id = r.id),"
                       " (SELECT count(*) FROM lines c WHERE c.run_id = r.id AND c.outcome = 4), r.incomplete");

// SQLite's primary result codes, as Qt SQL reports them in nativeErrorCode().
enum class Fault { other, busy, full, corrupt, readOnly, cannotOpen };

Fault faultOf(const QSqlError &error)
{
    bool ok = false;
    // An extended code keeps its primary code in the low byte: 517, a variant of busy, & 0xff
    // gives 5. Text that is not a number leaves ok false and counts as other.
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    if (!ok)
        return Fault::other;
    switch (code) {
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return Fault::busy;
    case 13: // SQLITE_FULL
        return Fault::full;
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        return Fault::corrupt;
    case 8: // SQLITE_READONLY
        return Fault::readOnly;
    case 14: // SQLITE_CANTOPEN
        return Fault::cannotOpen;
    default: return Fault::other;
    }
}

QString faultText(Fault fault, const QSqlError &error)
{
    switch (fault) {
    case Fault::busy: return QStringLiteral("Otro programa tiene bloqueado el historial.");
    case Fault::full: return QStringLiteral("No queda espacio para el historial.");
    case Fault::readOnly: return QStringLiteral("El archivo del historial no se puede escribir.");
    case Fault::cannotOpen: return QStringLiteral("El archivo del historial no se puede abrir.");
    case Fault::corrupt: return QStringLiteral("El archivo del historial está dañado.");
    case Fault::other: break;
    }
    // Only a fault without a sentence of its own gets here, and it carries SQLite's own words when
    // there are any.
    const QString detail = error.databaseText().trimmed();
    return detail.isEmpty() ? QStringLiteral("El historial no responde.")
                            : QStringLiteral("El historial no responde: ") + detail + u'.';
}

qint64 toMs(const QDateTime &at)
{
    // The time columns are NOT NULL, so a date that was never set is stored as the present moment.
    return at.isValid() ? at.toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
}

QDateTime fromMs(qint64 ms)
{
    // Times come back in UTC; whoever shows them converts to local time, as runLabel does.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// Never NULL: a null QString binds as NULL.
QVariant text(const QString &value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

QVariant optionalText(const std::optional<QString> &text)
{
    // No value becomes a typed null, stored as NULL, and lines() reads that back as no value. An
    // empty but non-null text stays a value, so "was empty" and "was not there" remain distinct.
    return text ? QVariant(*text) : QVariant(QMetaType(QMetaType::QString));
}

QString uuidText(const QUuid &id)
{
    // Storing and filtering must both use this form: preset_id is compared with plain =, which
    // tells upper from lower case.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString runLabel(const JournalRun &run)
{
    // The label is made from the run itself and not from its row, so a run that never reached the
    // file can still be named. It goes down to the minute in local time: runs of one preset
    // started within the same minute share a label.
    static const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    const QDateTime at = run.startedAt.isValid() ? run.startedAt : QDateTime::currentDateTimeUtc();
    const QString when = spanish.toString(at.toLocalTime(), QStringLiteral("d MMM yyyy HH:mm"));
    // A run without a preset (a restore) is named by its destination, which quotes already.
    if (run.presetName.isEmpty())
        return run.destination + QStringLiteral(", ") + when;
    return u'«' + run.presetName + QStringLiteral("», ") + when;
}

// Where a damaged file is kept: beside it, named by when it was set aside.
QString asideName(const QString &path)
{
    // The stamp is precise to the second. A second file set aside within the same second gets the
    // suffix -2, the next one -3, so an earlier kept file is not overwritten.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + QStringLiteral(".dañado-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".dañado-") + stamp + u'-' + QString::number(n);
    return aside;
}

} // namespace

// How long beginRun and record leave the database alone after meeting a lock. With the 100 ms busy
// timeout, 50 lines recorded against a held lock would otherwise block for about 5 seconds; this
// way one line waits and the others are only marked as lost.
constexpr std::chrono::seconds lockBackoff{2};

struct Journal::Private
{
    Journal *q = nullptr;
    QString connectionName;
    QString path;
    bool open = false;
    QString problem;

    // What must be known of a run without asking the file: its label for the alert, the preset
    // name that goes into each line's search text, and whether endRun has to mark the row
    // incomplete.
    struct Active
    {
        QString label;
        QString presetName;
        bool incomplete = false; // a line of it was lost
    };
    // Runs begun in this process, in this file (a file set aside drops them).
    QHash<qint64, Active> active;
    QStringList unrecorded;

    // After a lock held by someone else: no write is tried until then, so a
    // run does not wait out the lock on every line (on the UI thread).
    QDeadlineTimer lockedUntil;

    // A default deadline has already expired, so nothing is held back until fail() meets a busy
    // fault. Reads and endRun do not ask this and try the database regardless.
    [[nodiscard]] bool waitingOutLock() const { return !lockedUntil.isForever() && !lockedUntil.hasExpired(); }

    // Both statements are prepared by openFile and live only as long as that opening;
    // closeDatabase destroys them. Use them only while `open` is true.
    std::optional<QSqlQuery> insertLine;
    std::optional<QSqlQuery> lineById;
    QTimer changedSoon;

    // The false keeps Qt from opening the connection as a side effect of looking it up; openFile
    // alone opens it. Qt allows a connection only on the thread that created it, so all calls that
    // reach the database belong on one thread.
    [[nodiscard]] QSqlDatabase db() const { return QSqlDatabase::database(connectionName, false); }

    // The alert: what went wrong, then each run it cost.
    QString cause;
    QStringList lost;

    void setProblem(const QString &text)
    {
        // The signal goes out only when the text differs, so repeated failures with the same
        // wording notify once.
        if (problem == text)
            return;
        problem = text;
        Q_EMIT q->problemChanged();
    }

    void refreshProblem()
    {
        // A cause "A." with one lost run X gives "A. La ejecución X no quedó registrada entera.";
        // without a cause the text starts at the run's sentence, with no leading space.
        QString text = cause;
        for (const QString &label : std::as_const(lost))
            text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("La ejecución ") + label
                    + QStringLiteral(" no quedó registrada entera.");
        setProblem(text);
    }

    void setCause(const QString &text)
    {
        cause = text;
        refreshProblem();
    }

    // `label` is a run not recorded in full: named in unrecordedRuns and in the alert.
    void noteLost(const QString &label)
    {
        // The two lists are checked apart because clearProblem empties only `lost`. A run that
        // loses another line after the alert was cleared appears in the alert again, yet stays
        // listed once in `unrecorded`, which is kept for the life of the journal.
        if (!unrecorded.contains(label))
            unrecorded.append(label);
        if (!lost.contains(label)) {
            lost.append(label);
            refreshProblem();
        }
    }

    void closeDatabase()
    {
        // Statements go before the connection: a query still alive would keep SQLite from
        // finishing the close, and the destructor's removeDatabase needs every query on the
        // connection gone.
        insertLine.reset();
        lineById.reset();
        {
            QSqlDatabase database = db();
            if (database.isValid())
                database.close();
        }
        open = false;
    }

    // Makes the file (and its folder) the user's alone before SQLite opens
    // it: its -wal and -shm files then take the file's own mode.
    bool prepareFile(QString &why) const
    {
        const QFileInfo info(path);
        QDir folder = info.absoluteDir();
        if (!folder.exists() && !QDir().mkpath(folder.absolutePath())) {
            why = QStringLiteral("No se pudo crear la carpeta del historial (") + folder.absolutePath()
                    + QStringLiteral(").");
            return false;
        }
        ::chmod(QFile::encodeName(folder.absolutePath()).constData(), 0700);
        const QByteArray file = QFile::encodeName(info.absoluteFilePath());
        // The mode given to open() counts only for a file it creates; the fchmod after it covers
        // one that was already there. This has to come before SQLite opens the file: closing a
        // descriptor drops the process's POSIX locks on that file, SQLite's own included.
        const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            why = QStringLiteral("No se pudo abrir el archivo del historial (") + info.absoluteFilePath()
                    + QStringLiteral(").");
            return false;
        }
        ::fchmod(fd, 0600);
        ::close(fd);
        // These may remain from an earlier session with another mode. When they do not exist,
        // chmod fails and that is ignored.
        for (const char *suffix : {"-wal", "-shm"})
            ::chmod((file + suffix).constData(), 0600);
        return true;
    }

    // Opens the file and brings its schema to this build's; the failure's
    // fault and text otherwise.
    std::optional<std::pair<Fault, QString>> openFile()
    {
        // Does not set `open`; the callers do that from the result. After a failure the connection
        // may still be open, and the callers close it with closeDatabase or through setAside.
        QString why;
        if (!prepareFile(why))
            return std::pair{Fault::cannotOpen, why};
        QSqlDatabase database = db();
        // The connection is registered once under its name, and later openings reuse it. It is
        // still invalid after addDatabase when Qt has no SQLite driver.
        if (!database.isValid())
            database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        if (!database.isValid())
            return std::pair{Fault::other, QStringLiteral("Falta el controlador de SQLite para Qt.")};
        database.setDatabaseName(path);
        // A short wait for a lock: the journal is touched on the UI thread.
        database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=100"));
        if (!database.open()) {
            const Fault fault = faultOf(database.lastError());
            return std::pair{fault, faultText(fault, database.lastError())};
        }
        QSqlQuery query(database);
        // Reads the last error of `query`, so call it right after the statement that failed,
        // before running another on the same query.
        const auto failed = [&]() -> std::optional<std::pair<Fault, QString>> {
            const Fault fault = faultOf(query.lastError());
            return std::pair{fault, faultText(fault, query.lastError())};
        };
        // Reading the header and the schema finds a file that is not a database.
        if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
            return failed();
        const int version = query.value(0).toInt();
        if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
            return failed();
        if (version < 0)
            return std::pair{Fault::other, QStringLiteral("El historial tiene una versión que Talvora no conoce.")};
        if (version > schemaVersion)
            return std::pair{Fault::other,
                             QStringLiteral("El historial es de una versión más nueva de Talvora: "
                                            "esta no escribe en él.")};
        if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !query.next())
            return failed();
        if (!query.exec(QStringLiteral("PRAGMA synchronous=NORMAL")))
            return failed();
        const auto &steps = migrations();
        // Each step commits together with its new version number, so an upgrade that is cut short
        // resumes at the first unfinished step. A file at version 0 runs the entries from index 0
        // on, one at version 1 starts at index 1. schemaVersion must not exceed the number of
        // entries, or at() throws.
        for (int from = version; from < schemaVersion; ++from) {
            if (!database.transaction())
                return std::pair{faultOf(database.lastError()),
                                 faultText(faultOf(database.lastError()), database.lastError())};
            for (const QString &statement : steps.at(size_t(from))) {
                if (!query.exec(statement)) {
                    const auto result = failed();
                    database.rollback();
                    return result;
                }
            }
            // PRAGMA takes no bound values; the number is ours.
            if (!query.exec(QStringLiteral("PRAGMA user_version = ") + QString::number(from + 1))) {
                const auto result = failed();
                database.rollback();
                return result;
            }
            if (!database.commit()) {
                const Fault fault = faultOf(database.lastError());
                database.rollback();
                return std::pair{fault, faultText(fault, database.lastError())};
            }
        }
        // Prepared after the upgrade, because preparing fails on columns that do not exist yet.
        // The 13 placeholders are filled by position in record(), and lines() reads the select's
        // columns by index 0 to 10: a change of order here must be made there too.
        insertLine.emplace(database);
        if (!insertLine->prepare(QStringLiteral(
                    "INSERT INTO lines (run_id, at, repository, what, name, outcome, message, before, after, restore,"
                    " repository_key, name_key, search_key) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
            return failed();
        lineById.emplace(database);
        if (!lineById->prepare(QStringLiteral("SELECT id, run_id, at, repository, what, name, outcome, message,"
                                              " before, after, restore FROM lines WHERE id = ?")))
            return failed();
        return std::nullopt;
    }

    // Keeps the damaged file (and its WAL) under another name and starts a new one.
    QString setAside()
    {
        // The connection is closed before its file is renamed. The active ids go as well: the new
        // file numbers its runs from 1 again, so an old id could otherwise write into another
        // run's row.
        closeDatabase();
        active.clear();
        const QString aside = asideName(path);
        bool moved = QFile::rename(path, aside);
        // A -wal left behind would lie beside the new file under the very name SQLite looks for.
        // Moved to the matching name, it stays with the old file and keeps the commits not yet
        // merged into it.
        for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            if (QFileInfo::exists(path + suffix))
                QFile::rename(path + suffix, aside + suffix);
        }
        if (!moved)
            return {};
        return aside;
    }

    // A failure met while the file was open. Returns false: the caller's work was not stored.
    bool fail(const QSqlError &error)
    {
        // A busy, full or other fault leaves the file open and only sets the alert, so later calls
        // try again. A corrupt one replaces the file and destroys the prepared statements, and
        // `active` is emptied: callers must not use references or iterators into them afterwards.
        const Fault fault = faultOf(error);
        if (fault == Fault::busy)
            lockedUntil = QDeadlineTimer(lockBackoff);
        if (fault != Fault::corrupt) {
            setCause(faultText(fault, error));
            return false;
        }
        // The runs under way lose their rows with the file.
        const QList<Active> cut = active.values();
        // setAside empties `active`, so the runs were copied first; their labels are what the loop
        // below still needs.
        const QString aside = setAside();
        startOver(aside);
        for (const Active &run : cut)
            noteLost(run.label);
        return false;
    }

    // After setting a damaged file aside: a new one, and the alert says where the old one is.
    void startOver(const QString &aside)
    {
        // An empty name means the damaged file could not be moved. No new one is opened then,
        // since it would be the same damaged file, and the journal stays closed.
        if (aside.isEmpty()) {
            setCause(QStringLiteral("El archivo del historial está dañado y no se pudo apartar (") + path
                     + QStringLiteral("): no se registra nada."));
            return;
        }
        const auto failure = openFile();
        open = !failure;
        QString text = QStringLiteral("El historial estaba dañado: se ha guardado aparte en ") + aside
                + QStringLiteral(" y se ha empezado uno nuevo.");
        if (failure) {
            closeDatabase();
            text += u' ' + failure->second;
        }
        setCause(text);
    }

    void markIncomplete(qint64 runId)
    {
        // operator[] would create a blank entry for an unknown id, so callers make sure first that
        // the run is active.
        Active &run = active[runId];
        run.incomplete = true;
        noteLost(run.label);
        // Writing the mark at once lets it survive if the process ends before endRun. During a
        // lock it stays in memory, and endRun stores it.
        if (!open || waitingOutLock())
            return;
        QSqlQuery query(db());
        query.prepare(QStringLiteral("UPDATE runs SET incomplete = 1 WHERE id = ?"));
        query.addBindValue(runId);
        query.exec(); // may fail as the line did; the run's end tries again
    }

    JournalRun runFrom(const QSqlQuery &query) const
    {
        // The indexes follow the order of runColumns, 0 to 10; the two must change together. A
        // missing ended_at means endRun never stored an end: the run is still going or was cut
        // off.
        JournalRun run;
        run.id = query.value(0).toLongLong();
        run.kind = JournalRun::Kind(query.value(1).toInt());
        run.startedAt = fromMs(query.value(2).toLongLong());
        if (!query.isNull(3))
            run.endedAt = fromMs(query.value(3).toLongLong());
        if (!query.isNull(4)) {
            const QUuid id = QUuid::fromString(query.value(4).toString());
            if (!id.isNull())
                run.presetId = id;
        }
        run.presetName = query.value(5).toString();
        run.destination = query.value(6).toString();
        run.retry = query.value(7).toBool();
        run.lineCount = query.value(8).toInt();
        run.failedCount = query.value(9).toInt();
        run.incomplete = query.value(10).toBool();
        return run;
    }

    // The WHERE of the line filters, on `lines` as l and `runs` as r, with its values in order.
    static QString lineConditions(const JournalFilter &filter, qint64 runId, QVariantList &values)
    {
        // Values are appended in the order of their placeholders. Repository "Api" with name "KEY"
        // gives " WHERE instr(l.repository_key, ?) > 0 AND instr(l.name_key, ?) > 0" with "api"
        // and "key". Being instr and not LIKE, % and _ in a filter match only themselves. A runId
        // of 0 means lines of every run, and only a preset filter needs `runs` in the query.
        QStringList where;
        if (runId != 0) {
            where.append(QStringLiteral("l.run_id = ?"));
            values.append(runId);
        }
        if (!filter.repository.isEmpty()) {
            where.append(QStringLiteral("instr(l.repository_key, ?) > 0"));
            values.append(filter.repository.toCaseFolded());
        }
        if (!filter.name.isEmpty()) {
            where.append(QStringLiteral("instr(l.name_key, ?) > 0"));
            values.append(filter.name.toCaseFolded());
        }
        if (filter.presetId) {
            where.append(QStringLiteral("r.preset_id = ?"));
            values.append(uuidText(*filter.presetId));
        }
        if (!filter.search.isEmpty()) {
            where.append(QStringLiteral("instr(l.search_key, ?) > 0"));
            values.append(filter.search.toCaseFolded());
        }
        return where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    }

    void changed()
    {
        // A timer that is already waiting is left alone, so further changes join its signal.
        if (!changedSoon.isActive())
            changedSoon.start();
    }
};

Journal::Journal(QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    // Connection names are shared by the whole process, and adding one that exists replaces it.
    // The number keeps two journals from taking each other's connection.
    static std::atomic<int> counter{0};
    d->q = this;
    d->connectionName = QStringLiteral("talvora-journal-") + QString::number(++counter);
    // Lines arrive by the hundred a second: one signal for a burst.
    d->changedSoon.setSingleShot(true);
    // A zero interval fires once control is back in the event loop: everything recorded before
    // that is announced together.
    d->changedSoon.setInterval(0);
    QObject::connect(&d->changedSoon, &QTimer::timeout, this, &Journal::changed);
}

Journal::~Journal()
{
    // removeDatabase comes last, once no query or handle uses the connection.
    d->closeDatabase();
    QSqlDatabase::removeDatabase(d->connectionName);
}

QString Journal::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/journal.sqlite");
}

bool Journal::open(const QString &path)
{
    d->closeDatabase();
    // Run ids belong to the file they were given in, so runs begun in the previous one can no
    // longer be written to.
    d->active.clear();
    d->path = QFileInfo(path).absoluteFilePath();
    const auto failure = d->openFile();
    if (!failure) {
        d->open = true;
        Q_EMIT changed();
        return true;
    }
    // Damage is the only fault that replaces the file. The result then says whether the new one
    // opened, and `changed` goes out either way because the earlier runs are no longer shown.
    if (failure->first == Fault::corrupt) {
        d->startOver(d->setAside());
        Q_EMIT changed();
        return d->open;
    }
    d->closeDatabase();
    d->setCause(QStringLiteral("No se pudo abrir el historial (") + d->path + QStringLiteral("): ") + failure->second);
    return false;
}

bool Journal::isOpen() const
{
    return d->open;
}

QString Journal::path() const
{
    return d->path;
}

QString Journal::problem() const
{
    return d->problem;
}

void Journal::clearProblem()
{
    d->cause.clear();
    d->lost.clear();
    d->setProblem({});
}

qint64 Journal::beginRun(const JournalRun &run)
{
    const QString label = runLabel(run);
    if (!d->open || d->waitingOutLock()) {
        // Opened once and failing: the run is lost; never opened: nothing is kept on purpose.
        if (!d->path.isEmpty())
            d->noteLost(label);
        // 0 is never an active id, so record and endRun ignore it and the caller need not treat an
        // unrecorded run specially.
        return 0;
    }
    QSqlQuery query(d->db());
    query.prepare(QStringLiteral("INSERT INTO runs (kind, started_at, ended_at, preset_id, preset_name, destination,"
                                 " retry) VALUES (?, ?, NULL, ?, ?, ?, ?)"));
    query.addBindValue(int(run.kind));
    query.addBindValue(toMs(run.startedAt));
    query.addBindValue(run.presetId ? QVariant(uuidText(*run.presetId)) : QVariant(QMetaType(QMetaType::QString)));
    query.addBindValue(text(run.presetName));
    query.addBindValue(text(run.destination));
    query.addBindValue(run.retry ? 1 : 0);
    if (!query.exec()) {
        d->fail(query.lastError());
        // The run is not in `active` yet, so fail() could not have named it even if it set the
        // file aside.
        d->noteLost(label);
        return 0;
    }
    const qint64 id = query.lastInsertId().toLongLong();
    d->active.insert(id, Private::Active{label, run.presetName});
    d->changed();
    return id;
}

void Journal::record(qint64 runId, const JournalLine &line)
{
    // Lines for an id that is not active are dropped without a word: 0, a run already ended, or
    // one whose file was set aside.
    const auto found = d->active.find(runId);
    if (found == d->active.end())
        return;
    if (!d->open || d->waitingOutLock()) {
        d->markIncomplete(runId);
        return;
    }
    const QString presetName = found->presetName;
    QSqlQuery &insert = *d->insertLine;
    // The separator keeps a search from matching across two fields: with repository "ab" and name
    // "cd", "bc" finds nothing. The preset name goes in last, so a search for it finds all its
    // runs' lines.
    const QChar separator(0x1f);
    QString search = line.repository + separator + line.name + separator + line.message;
    if (line.before)
        search += separator + *line.before;
    if (line.after)
        search += separator + *line.after;
    search += separator + presetName;
    insert.addBindValue(runId);
    insert.addBindValue(toMs(line.at));
    insert.addBindValue(text(line.repository));
    insert.addBindValue(int(line.what));
    insert.addBindValue(text(line.name));
    insert.addBindValue(int(line.outcome));
    insert.addBindValue(text(line.message));
    insert.addBindValue(optionalText(line.before));
    insert.addBindValue(optionalText(line.after));
    insert.addBindValue(line.restore.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(line.restore));
    // The key columns are folded the same way as the filter values in lineConditions. Changing the
    // folding in one place only would make filters miss rows, including those already stored.
    insert.addBindValue(line.repository.toCaseFolded());
    insert.addBindValue(line.name.toCaseFolded());
    insert.addBindValue(search.toCaseFolded());
    // No transaction is opened around it, so each line commits on its own and is kept even if the
    // run never ends.
    if (insert.exec()) {
        d->changed();
        return;
    }
    // From here on `insert` and `found` may be dead: a damaged file takes the statement and the
    // active runs with it. That is why the run is looked up again below.
    d->fail(insert.lastError());
    if (!d->active.contains(runId))
        return; // set aside with its file: named already
    d->markIncomplete(runId);
}

void Journal::endRun(qint64 runId)
{
    const auto found = d->active.find(runId);
    if (found == d->active.end())
        return;
    // Copied because erase invalidates `found`. The run leaves `active` before the update, so it
    // counts as ended even if the file cannot be written.
    const bool incomplete = found->incomplete;
    d->active.erase(found);
    if (!d->open)
        return;
    // Tried even while waiting out a lock, as it happens once a run and not once a line. The OR
    // keeps a mark already stored: 1 OR 0 stays 1, and 0 OR 1 adds the one held in memory.
    QSqlQuery query(d->db());
    query.prepare(QStringLiteral("UPDATE runs SET ended_at = ?, incomplete = incomplete OR ? WHERE id = ?"));
    query.addBindValue(QDateTime::currentMSecsSinceEpoch());
    query.addBindValue(incomplete ? 1 : 0);
    query.addBindValue(runId);
    if (!query.exec())
        d->fail(query.lastError());
    d->changed();
}

QStringList Journal::unrecordedRuns() const
{
    QStringList runs = d->unrecorded;
    runs.removeDuplicates();
    return runs;
}

QList<JournalRun> Journal::runs(const JournalFilter &filter) const
{
    QList<JournalRun> result;
    if (!d->open)
        return result;
    QString sql = QStringLiteral("SELECT ") + runColumns + QStringLiteral(" FROM runs r");
    QVariantList values;
    const bool byLines = !filter.repository.isEmpty() || !filter.name.isEmpty() || !filter.search.isEmpty();
    if (byLines) {
        // Line filters go into a subquery of run ids, so a run appears once however many of its
        // lines match. The preset is tested on the outer `runs`, because the subquery has no `r`
        // of its own to join; its value is appended after the line values, as its placeholder
        // comes last.
        JournalFilter lineFilter = filter;
        lineFilter.presetId.reset();
        sql += QStringLiteral(" WHERE r.id IN (SELECT l.run_id FROM lines l")
                + Private::lineConditions(lineFilter, 0, values) + u')';
        if (filter.presetId) {
            sql += QStringLiteral(" AND r.preset_id = ?");
            values.append(uuidText(*filter.presetId));
        }
    } else if (filter.presetId) {
        sql += QStringLiteral(" WHERE r.preset_id = ?");
        values.append(uuidText(*filter.presetId));
    }
    sql += QStringLiteral(" ORDER BY r.id DESC");
    QSqlQuery query(d->db());
    // Rows are read once from first to last, which spares Qt from caching them.
    query.setForwardOnly(true);
    query.prepare(sql);
    for (const QVariant &value : std::as_const(values))
        query.addBindValue(value);
    if (!query.exec()) {
        // Although the method is const, a read that finds damage replaces the file and changes the
        // alert, just as a write does.
        d->fail(query.lastError());
        return result;
    }
    while (query.next())
        result.append(d->runFrom(query));
    return result;
}

std::optional<JournalRun> Journal::run(qint64 runId) const
{
    if (!d->open)
        return std::nullopt;
    QSqlQuery query(d->db());
    query.prepare(QStringLiteral("SELECT ") + runColumns + QStringLiteral(" FROM runs r WHERE r.id = ?"));
    query.addBindValue(runId);
    if (!query.exec()) {
        d->fail(query.lastError());
        return std::nullopt;
    }
    // No row and a failed read both give nothing; only the failure also shows in problem().
    if (!query.next())
        return std::nullopt;
    return d->runFrom(query);
}

std::vector<qint64> Journal::lineIds(const JournalFilter &filter, qint64 runId) const
{
    std::vector<qint64> ids;
    if (!d->open)
        return ids;
    QVariantList values;
    // The join is made only when a preset condition refers to `r`; other filters read `lines`
    // alone.
    const QString join = filter.presetId ? QStringLiteral(" JOIN runs r ON r.id = l.run_id") : QString();
    const QString sql = QStringLiteral("SELECT l.id FROM lines l") + join
            + Private::lineConditions(filter, runId, values) + QStringLiteral(" ORDER BY l.run_id DESC, l.id");
    QSqlQuery query(d->db());
    query.setForwardOnly(true);
    query.prepare(sql);
    for (const QVariant &value : std::as_const(values))
        query.addBindValue(value);
    if (!query.exec()) {
        d->fail(query.lastError());
        return ids;
    }
    while (query.next())
        ids.push_back(query.value(0).toLongLong());
    return ids;
}

QList<JournalLine> Journal::lines(const std::vector<qint64> &ids) const
{
    QList<JournalLine> result;
    if (!d->open)
        return result;
    result.reserve(qsizetype(ids.size()));
    // The statement is reused for each id. On an error the loop must stop at once, because fail()
    // may have destroyed it; the rows read so far are dropped too.
    QSqlQuery &query = *d->lineById;
    for (const qint64 id : ids) {
        query.addBindValue(id);
        if (!query.exec()) {
            d->fail(query.lastError());
            return {};
        }
        // An id without a row is skipped, so the result can be shorter than `ids`: match by
        // line.id, not by position.
        if (!query.next()) {
            query.finish();
            continue;
        }
        JournalLine line;
        line.id = query.value(0).toLongLong();
        line.runId = query.value(1).toLongLong();
        line.at = fromMs(query.value(2).toLongLong());
        line.repository = query.value(3).toString();
        line.what = JournalLine::What(query.value(4).toInt());
        line.name = query.value(5).toString();
        line.outcome = JournalLine::Outcome(query.value(6).toInt());
        line.message = query.value(7).toString();
        if (!query.isNull(8))
            line.before = query.value(8).toString();
        if (!query.isNull(9))
            line.after = query.value(9).toString();
        if (!query.isNull(10))
            line.restore = query.value(10).toByteArray();
        // Ends the read now. A statement left on its row would keep a read transaction open and
        // hold back WAL checkpoints.
        query.finish();
        result.append(line);
    }
    return result;
}

QList<std::pair<QUuid, QString>> Journal::presets() const
{
    QList<std::pair<QUuid, QString>> result;
    if (!d->open)
        return result;
    QSqlQuery query(d->db());
    query.setForwardOnly(true);
    // Each preset is listed once, under the name its latest run had: runs 3 as "A" and 7 as "B" of
    // one preset give "B". The order is SQLite's default byte order, so capitals come before small
    // letters.
    if (!query.exec(QStringLiteral("SELECT preset_id, preset_name FROM runs WHERE id IN"
                                   " (SELECT max(id) FROM runs WHERE preset_id IS NOT NULL GROUP BY preset_id)"
                                   " ORDER BY preset_name"))) {
        d->fail(query.lastError());
        return result;
    }
    while (query.next()) {
        const QUuid id = QUuid::fromString(query.value(0).toString());
        if (!id.isNull())
            result.append({id, query.value(1).toString()});
    }
    return result;
}

} // namespace talvora
