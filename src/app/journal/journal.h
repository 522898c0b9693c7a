#pragma once

// The journal: every write a run makes, as GitHub answered it, kept on the
// device in one SQLite file (Qt SQL, driver QSQLITE) in the application's
// data folder. What it was before and after is kept where GitHub lets it be
// read (variables, settings, visibility and selections, environment rules);
// never a secret's value, never a token. Reads are not recorded.
//
// The journal never stops a run nor the application from starting: a file
// it cannot open, read or write turns into `problem` (an alert's text) and
// the runs it could not record are named in `unrecordedRuns`.
//
// Touched on the UI thread only.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace talvora {

// One run as the journal keeps it.
struct JournalRun
{
    enum class Kind { apply, removal, organizationRemoval, restore };

    qint64 id = 0; // 0 until stored
    Kind kind = Kind::apply;
    QDateTime startedAt; // UTC
    std::optional<QDateTime> endedAt; // none while running, or when the process died in it
    std::optional<QUuid> presetId; // none for a restore
    QString presetName; // as it was when the run started
    QString destination; // as the progress sheet names it ("Actions", "Entorno «prod»", "Organización acme")
    bool retry = false; // a retry of the failed repositories of the run before
    // Lines recorded for it, and of those the failed ones.
    int lineCount = 0;
    int failedCount = 0;
    // Some answered line of it could not be written to the file.
    bool incomplete = false;

    friend bool operator==(const JournalRun &, const JournalRun &) = default;
};

// One write, as it was answered.
struct JournalLine
{
    // What was written; decides how the line is shown and whether it can be restored.
    enum class What {
        secret,
        variable,
        pullRequestSettings,
        pages,
        security, // one switch
        environment, // a deployment environment and its rules
        organizationSecret, // an organization item: visibility and selection
        organizationVariable,
        organizationSelection, // the preset's repositories leaving an item's selection
        removal, // a secret or variable deleted from a repository
    };
    // Outcomes are UploadResult::Status kinds that follow a write.
    enum class Outcome { created, updated, removed, absent, failed };

    qint64 id = 0; // 0 until stored
    qint64 runId = 0;
    QDateTime at; // UTC, when the answer came
    QString repository; // "owner/repo", or the organization's login for its items
    What what = What::secret;
    QString name; // the secret's or variable's name, the setting's or environment's name
    Outcome outcome = Outcome::updated;
    QString message; // failed: the text the line showed
    // What GitHub held before and after, as shown to the user; none when it
    // cannot be read (secrets) or was absent.
    std::optional<QString> before;
    std::optional<QString> after;
    // How to write `before` back: a compact JSON object the restore run
    // understands (restore.h); empty when the line cannot be restored.
    QByteArray restore;

    friend bool operator==(const JournalLine &, const JournalLine &) = default;
};

// What the Historial screen asks for. Empty members match everything;
// texts match case-insensitively anywhere in the field.
struct JournalFilter
{
    QString repository;
    QString name;
    std::optional<QUuid> presetId;
    QString search; // repository, name, preset name, message, before and after

    [[nodiscard]] bool isEmpty() const
    {
        return repository.isEmpty() && name.isEmpty() && !presetId && search.isEmpty();
    }
    friend bool operator==(const JournalFilter &, const JournalFilter &) = default;
};

class Journal : public QObject
{
    Q_OBJECT

public:
    // The schema this build writes; older files are migrated on open.
    static constexpr int schemaVersion = 2;

    explicit Journal(QObject *parent = nullptr);
    ~Journal() override;

    // Opens (or creates) the file, readable by the user alone, and migrates
    // it. Never throws: a locked, unreadable or corrupted file sets
    // `problem` (a corrupted one is moved aside first, so nothing is lost,
    // and a new one is started). False when the journal cannot record.
    bool open(const QString &path);
    // The file in the application's data folder.
    [[nodiscard]] static QString defaultPath();
    [[nodiscard]] bool isOpen() const;
    // The file given to open(), absolute; empty before.
    [[nodiscard]] QString path() const;

    // The last failure as an alert's text, or empty; clearProblem() once shown.
    [[nodiscard]] QString problem() const;
    void clearProblem();

    // ---- Recording (the runs call these as they go) ----

    // A new run; its id, or 0 when it could not be recorded.
    qint64 beginRun(const JournalRun &run);
    // Stores one answered line of the run at once (its own transaction in
    // WAL mode, so a kill loses nothing answered). A failure marks the run
    // incomplete and is reported once per run through `problem`.
    void record(qint64 runId, const JournalLine &line);
    void endRun(qint64 runId);
    // Runs started in this process that could not be recorded in full:
    // "«Web · Actions», 2 ene 2027 10:14".
    [[nodiscard]] QStringList unrecordedRuns() const;

    // ---- Reading (the Historial screen) ----

    [[nodiscard]] QList<JournalRun> runs(const JournalFilter &filter = {}) const; // newest first
    [[nodiscard]] std::optional<JournalRun> run(qint64 runId) const;
    // The ids of the lines that match, in the order shown: newest run first,
    // then as recorded. `runId` 0 means every run.
    [[nodiscard]] std::vector<qint64> lineIds(const JournalFilter &filter, qint64 runId = 0) const;
    // The lines of `ids`, in the order given (for the rows on screen).
    [[nodiscard]] QList<JournalLine> lines(const std::vector<qint64> &ids) const;
    // The presets the journal names, for the filter's picker: id and last name.
    [[nodiscard]] QList<std::pair<QUuid, QString>> presets() const;

Q_SIGNALS:
    void problemChanged();
    // A run began or ended, or lines were recorded: what the screen shows may have grown.
    void changed();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace talvora
