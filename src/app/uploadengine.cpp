/*
 * Runs a preset against its repositories and holds the progress that its signals announce. start()
 * takes a snapshot of the preset, lays out the lines, opens a journal run and a gate, writes the
 * organization's element if there is one, and then lets the lanes call runRepository(). Sections
 * report through RunScope, which finds the engine by a guarded pointer, and their updates pass
 * through changeUpload() and, when a line ends, into the journal. The journal run has to end
 * before the gate is closed, because unsent lines take their text from the gate. retryFailed()
 * comes back through start() with just the failed repositories.
 */
#include "app/uploadengine.h"

#include "app/assign.h"
#include "app/logging.h"
#include "app/ratelimitpause.h"
#include "app/runner.h"
#include "app/sections/organization/organizationsection.h"
#include "app/sections/sections.h"

#include "model/blanks.h"
#include "model/error.h"
#include "model/secretnames.h"

#include <QDateTime>
#include <QPointer>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

namespace talvora {

Q_LOGGING_CATEGORY(lcApply, "talvora.apply", QtWarningMsg)

using Status = UploadResult::Status;

// What the lanes of one run share; touched on the UI thread only.
struct UploadEngine::Run
{
    QPointer<UploadEngine> guard;
    SecretSet preset; // as it was when the run started
    QStringList repositories;
    GitHubClient client; // sends through `pause`
    std::shared_ptr<RateLimitPause> pause;
    std::shared_ptr<RunShared> shared;
    // Set through RunScope::keepSecretWrites() and read once the lanes are done, so many writes
    // cost one save.
    bool recordedWrites = false; // the preset has changed: save it at the end

    // The engine, or null once it is gone: asked after every suspension.
    [[nodiscard]] UploadEngine *engine() const { return guard.data(); }
    // Nothing more is sent once the engine is gone or the run's gate closed
    // (its unsent lines have failed already).
    [[nodiscard]] bool stopped() const { return !guard || pause->closed(); }
};

namespace {

bool fullySuccessful(const QList<RepositoryUpload> &uploads)
{
    return std::all_of(uploads.cbegin(), uploads.cend(), [](const RepositoryUpload &upload) {
        // An error on a repository without lines does not count against the run, as there was
        // nothing to send; failedCount() gives 0 for it too.
        if (upload.error)
            return upload.results.isEmpty();
        return std::all_of(upload.results.cbegin(), upload.results.cend(),
                           [](const UploadResult &line) { return line.status.isSettled(); });
    });
}

const char *outcomeWord(Status::Kind kind)
{
    switch (kind) {
    case Status::Kind::pending: return "pending";
    case Status::Kind::running: return "running";
    case Status::Kind::created: return "created";
    case Status::Kind::updated: return "updated";
    case Status::Kind::failed: return "failed";
    case Status::Kind::removed: return "removed";
    case Status::Kind::absent: return "absent";
    case Status::Kind::unchanged: return "unchanged";
    case Status::Kind::alwaysOn: return "always on";
    case Status::Kind::unavailable: return "unavailable";
    }
    return "";
}

void logOutcome(const QString &repository, const QString &line, const Status &status)
{
    // Only ended lines are logged; the steps on the way would repeat the name without a result.
    if (status.kind == Status::Kind::pending || status.kind == Status::Kind::running)
        return;
    if (status.isFailed() || status.kind == Status::Kind::unavailable)
        qCDebug(lcApply).noquote().nospace()
                << repository << ' ' << line << ": " << outcomeWord(status.kind) << ": " << status.message;
    else
        qCDebug(lcApply).noquote().nospace() << repository << ' ' << line << ": " << outcomeWord(status.kind);
}

// What each line of an apply run on a repository writes, by line id.
QHash<QUuid, JournalLine::What> journalKinds(const SecretSet &preset)
{
    QHash<QUuid, JournalLine::What> kinds;
    for (const Section *section : applyOrder()) {
        if (!section->isUsed(preset))
            continue;
        for (const UploadResult &line : section->lines(preset))
            kinds.insert(line.id, section->journalWhat(line));
    }
    return kinds;
}

std::optional<JournalLine::Outcome> journalOutcome(Status::Kind kind)
{
    // An empty result also serves as the test for "not journaled yet": journalLine() asks it of
    // the status a line had before.
    switch (kind) {
    case Status::Kind::created: return JournalLine::Outcome::created;
    case Status::Kind::updated: return JournalLine::Outcome::updated;
    case Status::Kind::removed: return JournalLine::Outcome::removed;
    case Status::Kind::absent: return JournalLine::Outcome::absent;
    case Status::Kind::failed: return JournalLine::Outcome::failed;
    // Nothing was written: not a line of the journal.
    case Status::Kind::pending:
    case Status::Kind::running:
    case Status::Kind::unchanged:
    case Status::Kind::alwaysOn:
    case Status::Kind::unavailable: break;
    }
    return std::nullopt;
}

} // namespace

void UploadEngine::beginJournalRun(JournalRun::Kind kind, bool retry, QHash<QUuid, JournalLine::What> what,
                                   QString organizationElement, QString organizationLogin)
{
    // Zero means no run. This and the kept values are reset before the early return, so nothing of
    // an earlier run stays behind when there is no journal.
    m_journalRun = 0;
    m_lineValues.clear();
    m_journalWhat = std::move(what);
    m_journalElement = std::move(organizationElement);
    m_journalLogin = std::move(organizationLogin);
    if (!m_journal)
        return;
    JournalRun run;
    run.kind = kind;
    run.startedAt = QDateTime::currentDateTimeUtc();
    // Copied from the engine's own state, so start() has to set the id, name and destination
    // before it calls this.
    run.presetId = m_uploadSetID;
    run.presetName = m_uploadSetName;
    run.destination = m_uploadDestination;
    run.retry = retry;
    m_journalRun = m_journal->beginRun(run);
}

void UploadEngine::endJournalRun()
{
    // A run that stopped (or ran out of quota) may leave lines it never sent
    // as pending: the journal still names each of them, failed as the stop says.
    if (m_journal && m_journalRun != 0 && m_gate) {
        // While the gate is open there is no closing text, and the loop is skipped.
        if (const std::optional<QString> closed = m_gate->pause()->closed()) {
            for (const RepositoryUpload &upload : m_uploads) {
                for (const UploadResult &line : upload.results) {
                    if (line.status.kind != Status::Kind::pending && line.status.kind != Status::Kind::running)
                        continue;
                    // A copy takes the failed status, so the journal gets its entry without a
                    // change to m_uploads or a signal.
                    UploadResult unsent = line;
                    unsent.status = Status::failed(*closed);
                    // The old status is pending or running here, so journalLine() takes this as
                    // the line's first end.
                    journalLine(upload.repository, unsent, line.status);
                }
            }
        }
    }
    if (m_journal && m_journalRun != 0)
        m_journal->endRun(m_journalRun);
    m_journalRun = 0;
    m_lineValues.clear();
}

void UploadEngine::journalLine(const QString &repository, const UploadResult &line, const Status &previous)
{
    // Each line once: when it first ends.
    if (!m_journal || m_journalRun == 0 || journalOutcome(previous.kind))
        return;
    // A line that goes pending, running, updated is recorded at updated. Should it be set to
    // failed later, its previous status already has an outcome and the check above returns.
    const std::optional<JournalLine::Outcome> outcome = journalOutcome(line.status.kind);
    if (!outcome) {
        // Ended without a write: what was kept for it is not needed.
        if (line.status.kind != Status::Kind::pending && line.status.kind != Status::Kind::running)
            m_lineValues.remove({repository, line.id});
        return;
    }
    JournalLine entry;
    entry.at = QDateTime::currentDateTimeUtc();
    // The organization's element has a display name of its own among the uploads; the journal
    // keeps the login instead.
    entry.repository = !m_journalElement.isEmpty() && repository == m_journalElement ? m_journalLogin : repository;
    // An id that was not announced at the start of the run falls back on the line's item:
    // variable, or else secret.
    entry.what = m_journalWhat.value(line.id,
                                     line.item == UploadResult::Item::variable ? JournalLine::What::variable
                                                                               : JournalLine::What::secret);
    entry.name = line.name;
    entry.outcome = *outcome;
    if (line.status.isFailed())
        entry.message = line.status.message;
    // Absent: nothing was there, so nothing was changed and nothing goes back.
    if (const auto values = m_lineValues.constFind({repository, line.id});
        values != m_lineValues.cend() && *outcome != JournalLine::Outcome::absent) {
        // Before and after are kept for a failed line too; only the restore blob is held back from
        // it.
        entry.before = values->before;
        entry.after = values->after;
        // A failed write changed nothing: there is nothing to write back.
        if (!line.status.isFailed())
            entry.restore = values->restore;
    }
    // Dropped also when the line was absent and its values went unused, so the map holds only
    // lines still to end.
    m_lineValues.remove({repository, line.id});
    m_journal->record(m_journalRun, entry);
}

// One repository (or the organization element) of an apply run, as its
// sections write to it.
class UploadEngine::RunScope final : public ApplyScope
{
public:
    // The base class is initialized before the members, so it still reads `run` before the move
    // below empties it.
    RunScope(std::shared_ptr<Run> run, QString repository)
        : ApplyScope(run->client, run->preset, std::move(repository)),
          m_run(std::move(run))
    { }

    [[nodiscard]] bool gone() const override { return !m_run->engine(); }
    [[nodiscard]] bool stopped() const override { return m_run->stopped(); }
    void setLine(const QUuid &line, const Status &status) override
    {
        // Once the engine is gone a report is dropped without a word; a section need not check
        // before it calls.
        if (UploadEngine *engine = m_run->engine())
            engine->setLine(repository, line, status);
    }
    void setLineDetail(const QUuid &line, const QString &detail) override
    {
        if (UploadEngine *engine = m_run->engine())
            engine->setLineDetail(repository, line, detail);
    }
    void setLineValues(const QUuid &line, std::optional<QString> before, std::optional<QString> after,
                       QByteArray restore) override
    {
        // Keyed by repository and line, because the same line ids appear under each repository of
        // a run. A second call for a line replaces the first.
        if (UploadEngine *engine = m_run->engine())
            engine->m_lineValues.insert({repository, line},
                                        LineValues{std::move(before), std::move(after), std::move(restore)});
    }
    void failItems(const QString &message) override
    {
        if (UploadEngine *engine = m_run->engine())
            engine->failItems(repository, message);
    }
    void keepSecretWrites(const QList<QUuid> &secrets) override
    {
        UploadEngine *engine = m_run->engine();
        // The flag is only ever raised here: a later call that records nothing must not undo an
        // earlier one.
        if (engine && engine->recordSecretWrites(preset.id, repository, secrets))
            m_run->recordedWrites = true;
    }
    [[nodiscard]] RunShared &shared() override { return *m_run->shared; }

private:
    std::shared_ptr<Run> m_run;
};

UploadEngine::UploadEngine(ConnectionSource &connection, PresetStore &presets, QObject *parent)
    : QObject(parent),
      m_connection(connection),
      m_presets(presets),
      m_clock(std::make_shared<SystemWaitClock>())
{ }

UploadEngine::~UploadEngine() = default;

void UploadEngine::setWaitClock(std::shared_ptr<WaitClock> clock)
{
    // A null clock is ignored, so m_clock always points to one and quotaNotice() can use it
    // unchecked.
    if (clock)
        m_clock = std::move(clock);
}

int UploadEngine::failedCount(const RepositoryUpload &upload)
{
    // With an error on the repository as a whole its lines all count as failed, whatever status
    // each holds: an error over 5 lines gives 5.
    if (upload.error)
        return int(upload.results.size());
    return int(std::count_if(upload.results.cbegin(), upload.results.cend(),
                             [](const UploadResult &line) { return line.status.isFailed(); }));
}

QStringList UploadEngine::failedRepositories(const QList<RepositoryUpload> &uploads)
{
    QStringList failed;
    for (const RepositoryUpload &upload : uploads) {
        if (failedCount(upload) > 0)
            failed.append(upload.repository);
    }
    return failed;
}

int UploadEngine::estimatedRequests(const SecretSet &preset, qsizetype repositories)
{
    // With sections that need 4 and 1 requests, 10 repositories and 3 for the organization's
    // element, the result is 5 * 10 + 3 = 53.
    int perRepository = 0;
    for (const Section *section : applyOrder()) {
        if (section->isUsed(preset))
            perRepository += section->estimatedRequests(preset);
    }
    int once = 0;
    if (isOrganizationPreset(preset))
        once = OrganizationSection::elementRequests(preset); // once for all repositories
    return perRepository * int(repositories) + once;
}

QString UploadEngine::quotaNotice(const SecretSet &preset, const std::optional<ApiQuota> &quota) const
{
    if (!quota)
        return {};
    const int needed = estimatedRequests(preset, preset.repositories.size());
    // Past its reset the quota has been renewed in full.
    const bool renewed = quota->resetAt.isValid() && m_clock->now() >= quota->resetAt;
    // With 120 needed, 80 left and a limit of 5000, the notice appears; once the reset time has
    // passed, 5000 is compared instead and the text is empty.
    const int remaining = renewed ? quota->limit : quota->remaining;
    if (needed <= remaining)
        return {};
    return QStringLiteral("Esta ejecución necesita unas ") + QString::number(needed)
            + QStringLiteral(" peticiones y quedan ") + QString::number(remaining) + QStringLiteral(".");
}

// ---------------------------------------------------------------------------
// The run's state and its line updates

void UploadEngine::setUploads(const QList<RepositoryUpload> &uploads)
{
    // The row index is rebuilt only when the list has changed. Whoever changes m_uploads elsewhere
    // must keep its repositories and their order, or the rows no longer fit.
    if (!assign(m_uploads, uploads))
        return;
    m_uploadRows.clear();
    m_uploadRows.reserve(m_uploads.size());
    // Inserting replaces an earlier entry, hence the walk from the end: for equal names in rows 0
    // and 2, row 0 is written last and stays.
    for (qsizetype i = m_uploads.size() - 1; i >= 0; --i)
        m_uploadRows.insert(m_uploads.at(i).repository, i); // the first of equal names wins
    Q_EMIT uploadsChanged();
}

void UploadEngine::setUploadSetID(const std::optional<QUuid> &id)
{
    if (assign(m_uploadSetID, id))
        Q_EMIT uploadSetIDChanged();
}

void UploadEngine::setUploadSetName(const QString &name)
{
    if (assign(m_uploadSetName, name))
        Q_EMIT uploadSetNameChanged();
}

void UploadEngine::setUploadDestination(const QString &destination)
{
    if (assign(m_uploadDestination, destination))
        Q_EMIT uploadDestinationChanged();
}

void UploadEngine::setUploading(bool uploading)
{
    if (assign(m_isUploading, uploading))
        Q_EMIT isUploadingChanged();
}

void UploadEngine::setUploadResumesAt(const std::optional<QDateTime> &when)
{
    if (assign(m_uploadResumesAt, when))
        Q_EMIT uploadResumesAtChanged();
}

// One repository changed in place: a line's step costs that repository's
// comparison, not a copy of the whole run.
template<typename Change>
void UploadEngine::changeUpload(const QString &repository, Change change)
{
    // A repository that is not part of the current run has no row, and the change is ignored.
    const qsizetype index = m_uploadRows.value(repository, -1);
    if (index < 0)
        return;
    // The change is made on a copy and compared, so a step that alters nothing emits nothing.
    // While `change` runs, m_uploads still holds the old state.
    RepositoryUpload changed = m_uploads.at(index);
    change(changed);
    if (changed == m_uploads.at(index))
        return;
    m_uploads[index] = std::move(changed);
    Q_EMIT uploadChanged(index);
    Q_EMIT uploadsChanged();
}

void UploadEngine::setLine(const QString &repository, const QUuid &line, const Status &status)
{
    changeUpload(repository, [&](RepositoryUpload &upload) {
        const auto found = std::find_if(upload.results.begin(), upload.results.end(),
                                        [&](const UploadResult &r) { return r.id == line; });
        if (found == upload.results.end())
            return;
        // Taken before the overwrite: journalLine() needs the old status to know whether the line
        // ends now or had ended before.
        const Status previous = found->status;
        found->status = status;
        logOutcome(repository, found->name, status);
        journalLine(repository, *found, previous);
    });
}

void UploadEngine::failItems(const QString &repository, const QString &message)
{
    changeUpload(repository, [&](RepositoryUpload &upload) {
        const auto isItem = [](const UploadResult &line) {
            return line.item == UploadResult::Item::secret || line.item == UploadResult::Item::variable;
        };
        // This also holds for a repository without lines, which then gets the error alone.
        if (std::all_of(upload.results.cbegin(), upload.results.cend(), isItem)) {
            // Every line is a secret or variable line: the repository failed as a whole.
            upload.error = message;
            for (UploadResult &line : upload.results) {
                // The status before goes along, so a line that the journal already has is not
                // recorded a second time.
                const Status previous = line.status;
                line.status = Status::failed(notSentMessage);
                journalLine(repository, line, previous);
            }
            qCDebug(lcApply).noquote().nospace() << repository << ": failed as a whole: " << message;
            return;
        }
        // The other lines keep what their own steps gave them.
        for (UploadResult &line : upload.results) {
            if (isItem(line)) {
                const Status previous = line.status;
                line.status = Status::failed(message);
                logOutcome(repository, line.name, line.status);
                journalLine(repository, line, previous);
            }
        }
    });
}

void UploadEngine::failPendingLines(const QString &message)
{
    // The lines are changed in a copy and set at once, so closing the gate emits one
    // uploadsChanged() however many lines fail.
    QList<RepositoryUpload> uploads = m_uploads;
    for (RepositoryUpload &upload : uploads) {
        for (UploadResult &line : upload.results) {
            // Running lines are left alone: their request may be on its way, and the step that
            // sent it reports how it ended.
            if (line.status.kind == Status::Kind::pending) {
                line.status = Status::failed(message);
                logOutcome(upload.repository, line.name, line.status);
                journalLine(upload.repository, line, Status::pending());
            }
        }
    }
    setUploads(uploads);
}

// ---------------------------------------------------------------------------
// The run

QCoro::Task<> UploadEngine::runRepository(std::shared_ptr<Run> run, QString repository)
{
    // The coroutine holds its own `run` and repository name, both passed by value, so they last
    // across suspensions whatever the caller does.
    RunScope scope(run, repository);
    for (const Section *section : applyOrder()) {
        if (!section->isUsed(run->preset))
            continue;
        // Sections run one after another. A false from one, or a stopped run, keeps the later ones
        // from starting; their lines are left to whoever closed the gate.
        if (!co_await section->apply(scope) || run->stopped())
            co_return;
    }
}

bool UploadEngine::recordSecretWrites(const QUuid &setID, const QString &repository, const QList<QUuid> &secrets)
{
    // The preset may have been deleted during the run; false then means there is nothing to save.
    if (secrets.isEmpty() || !m_presets.hasPreset(setID))
        return false;
    // The device's time once GitHub has answered: GitHub dated the write no later.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Read afresh from the store, not from the run's snapshot, so edits made to the preset since
    // the start are not overwritten.
    SecretSet preset = m_presets.preset(setID);
    for (const QUuid &secret : secrets)
        preset.secretWrites.insert(secretWriteKey(secret, repository), now);
    m_presets.setPreset(setID, preset); // saved with the presets' next save, at the latest at the run's end
    return true;
}

void UploadEngine::approveRemovals(QUuid setID, ApprovedRemovals removals)
{
    // Held until the next start(), which takes it or drops it; a second approval before then
    // replaces the first.
    m_approvedRemovals = std::pair{setID, std::move(removals)};
}

void UploadEngine::setLineDetail(const QString &repository, const QUuid &line, const QString &detail)
{
    // The detail is text beside the status, so neither the log nor the journal hears of it.
    changeUpload(repository, [&](RepositoryUpload &upload) {
        for (UploadResult &result : upload.results) {
            if (result.id == line)
                result.detail = detail;
        }
    });
}

QCoro::Task<> UploadEngine::start(QUuid setID, std::optional<QStringList> repositories)
{
    // The coroutine can outlive the engine. After a suspension this pointer, or the one in Run,
    // has to be asked before any member is touched.
    const QPointer<UploadEngine> guard(this);
    const std::optional<GitHubClient> client = m_connection.makeClient();
    // Nothing suspends between this check and setUploading(true) below. A co_await added in
    // between would let a second run start alongside the first.
    if (!client || !m_presets.hasPreset(setID) || isUploading())
        co_return;
    const SecretSet preset = m_presets.preset(setID);
    QStringList runRepositories = repositories ? *repositories : preset.repositories;
    // A secret without its value would be sent as an empty one.
    if (runRepositories.isEmpty() || hasMissingValues(preset))
        co_return;

    // A removal left from before would otherwise make retryFailed() repeat it instead of this run.
    setRemoval(std::nullopt);
    // An organization preset stores its secrets once, in the organization;
    // its repositories keep only their settings and Pages lines.
    const bool organization = isOrganizationPreset(preset);
    const QString organizationElement = organization ? organizationElementName(preset) : QString();
    // A full run always includes the element; a retry does so only when the element is among the
    // failed names it was given.
    const bool runsOrganization = organization && (!repositories || repositories->contains(organizationElement));
    // The lanes work from this copy without secrets and variables, while the element gets the full
    // preset. If no lines remain for the repositories, no lanes run.
    SecretSet lanePreset = preset;
    if (organization) {
        lanePreset.secrets.clear();
        lanePreset.variables.clear();
        runRepositories.removeAll(organizationElement);
        if (repositoryLines(lanePreset).isEmpty())
            runRepositories.clear();
    }
    // An approval belongs to the one confirmation of a full run, and to the
    // retries of that run. Name lookups are made again by each run.
    auto shared = std::make_shared<RunShared>();
    if (!repositories && m_approvedRemovals && m_approvedRemovals->first == setID)
        shared->approved = m_approvedRemovals->second;
    else if (repositories && m_runApprovedRemovals && m_runApprovedRemovals->first == setID)
        shared->approved = m_runApprovedRemovals->second;
    // Used or not, the approval ends here, so it cannot carry over to a later run or to another
    // preset.
    m_approvedRemovals.reset();
    // Stored even when nothing was approved. Otherwise a retry of this run could pick up the
    // approval of an earlier run of the same preset.
    if (!repositories)
        m_runApprovedRemovals = std::pair{setID, shared->approved};

    // These three come before beginJournalRun(), which copies them into the journal's run.
    setUploadSetID(setID);
    setUploadSetName(displayName(preset));
    setUploadDestination(summary(preset));

    // One list serves each repository: the line ids repeat, and only together with the
    // repository's name do they point to one line.
    const QList<UploadResult> lines = repositoryLines(lanePreset);
    QList<RepositoryUpload> uploads;
    uploads.reserve(runRepositories.size() + 1);
    if (runsOrganization)
        uploads.append(RepositoryUpload{organizationElement, OrganizationSection::elementLines(preset), std::nullopt});
    for (const QString &repository : runRepositories)
        uploads.append(RepositoryUpload{repository, lines, std::nullopt});
    setUploads(uploads);
    QHash<QUuid, JournalLine::What> what = journalKinds(lanePreset);
    if (runsOrganization) {
        for (const OrganizationItem &item : organizationItems(preset))
            what.insert(item.id,
                        item.kind == OrganizationItem::Kind::variable ? JournalLine::What::organizationVariable
                                                                      : JournalLine::What::organizationSecret);
    }
    beginJournalRun(JournalRun::Kind::apply, repositories.has_value(), std::move(what), organizationElement,
                    organization ? trimmedBlanks(preset.organization->login) : QString());
    setUploading(true);
    Q_EMIT runStarted();
    qCDebug(lcApply).nospace() << "run start: " << (repositories ? "retry, " : "") << runRepositories.size()
                               << " repositories, " << lines.size() << " lines each";

    // One gate for every lane: while GitHub asks one to wait, none sends.
    const std::shared_ptr<RateLimitPause> pause = openGate();
    // The element is finished before the first lane starts. It goes through the same gate, so a
    // stop during it keeps the lanes from sending as well.
    if (runsOrganization) {
        // A Run of its own, since it needs the full preset; `shared` is the same object that the
        // lanes get.
        const auto element = std::make_shared<Run>(Run{this, preset, {}, client->withGate(pause), pause, shared});
        RunScope scope(element, organizationElement);
        co_await OrganizationSection::applyElement(scope, shared->approved, m_connection.repositories());
        if (!guard)
            co_return;
    }
    const auto run =
            std::make_shared<Run>(Run{this, lanePreset, runRepositories, client->withGate(pause), pause, shared});
    // Named first: GCC 12 destroys a lambda made inside a co_await expression twice.
    const std::function<QCoro::Task<>(qsizetype)> work = [run](qsizetype i) {
        return runRepository(run, run->repositories.at(i));
    };
    // Captures `run` and not `this`, so it can still be asked after the engine is gone and then
    // answers true.
    const std::function<bool()> stopped = [run] { return run->stopped(); };
    co_await runLanes(runRepositories.size(), work, stopped);
    if (!run->engine())
        co_return;

    // The order matters: the journal reads the closing text from the gate, and the uploading flag
    // falls last, so whoever reacts to it finds the run wound up.
    endJournalRun();
    closeGate();
    setUploading(false);
    logRunEnd("run end",
              {Status::Kind::created, Status::Kind::updated, Status::Kind::unchanged, Status::Kind::alwaysOn,
               Status::Kind::unavailable});
    // Only a complete, fully successful run of the preset itself moves its
    // last run; a retry never does, nor a preset deleted while it ran. What
    // any run wrote is kept with the preset all the same.
    if (!repositories && fullySuccessful(m_uploads) && m_presets.hasPreset(setID)) {
        // Fetched again because the store's preset now holds the secret writes recorded during the
        // run; the snapshot from the start would erase them.
        SecretSet sent = m_presets.preset(setID);
        sent.lastSentAt = QDateTime::currentDateTimeUtc();
        m_presets.setPreset(setID, sent);
        run->recordedWrites = true;
    }
    if (run->recordedWrites)
        m_presets.saveNow();
}

void UploadEngine::logRunEnd(const char *what, std::initializer_list<Status::Kind> outcomes) const
{
    // The tally serves the log alone, so it is skipped when debug output is off.
    if (!lcApply().isDebugEnabled())
        return;
    // Sized by Status::Kind::unavailable and indexed by kind, so that kind has to stay the
    // highest; one declared after it would index past the end.
    std::array<int, int(Status::Kind::unavailable) + 1> tally{};
    int failed = 0;
    for (const RepositoryUpload &upload : m_uploads) {
        // Counted by failedCount() and not from the tally, so that repositories which failed as a
        // whole are counted by the same rule as elsewhere.
        failed += failedCount(upload);
        for (const UploadResult &line : upload.results)
            ++tally[size_t(line.status.kind)];
    }
    QString text = QString::fromLatin1(what) + QStringLiteral(": ");
    for (const Status::Kind kind : outcomes)
        text += QString::number(tally[size_t(kind)]) + u' ' + QLatin1String(outcomeWord(kind)) + QStringLiteral(", ");
    qCDebug(lcApply).noquote() << text + QString::number(failed) + QStringLiteral(" failed");
}

void UploadEngine::stop()
{
    // Without a run there is no gate, and a second request finds it closed; both do nothing.
    if (!m_gate || m_gate->closed())
        return;
    qCDebug(lcApply) << "stop requested";
    // Raised before the gate closes, so it is already set when lines begin to fail. The run itself
    // ends in start(), once the lanes have returned.
    setStopping(true);
    m_gate->close(RateLimitPause::stoppedText);
}

std::shared_ptr<RateLimitPause> UploadEngine::openGate()
{
    const auto countdown = [this](const std::optional<QDateTime> &until) {
        // A time means a pause begins or moves, no value that it is over. "resumed" is logged only
        // if a pause was on and the gate is still open, so a stop is not logged as a resumption.
        if (until)
            qCDebug(lcApply).noquote() << "paused until" << until->toString(Qt::ISODate);
        else if (m_uploadResumesAt && m_gate && !m_gate->closed())
            qCDebug(lcApply) << "resumed";
        setUploadResumesAt(until);
    };
    m_gate = std::make_unique<RunGate>(m_connection, this, countdown,
                                       [this](const QString &text) { failPendingLines(text); });
    return m_gate->pause();
}

void UploadEngine::closeGate()
{
    // From here on stop() does nothing until the next run opens a gate.
    m_gate.reset();
    setUploadResumesAt(std::nullopt);
    setStopping(false);
}

QList<UploadResult> UploadEngine::repositoryLines(const SecretSet &preset)
{
    QList<UploadResult> lines;
    // The same order and the same isUsed() test as in runRepository(), so the lines are listed in
    // the order in which their sections run.
    for (const Section *section : applyOrder()) {
        if (section->isUsed(preset))
            lines.append(section->lines(preset));
    }
    return lines;
}

void UploadEngine::setStopping(bool stopping)
{
    if (m_stopping == stopping)
        return;
    m_stopping = stopping;
    Q_EMIT stoppingChanged();
}

QCoro::Task<> UploadEngine::retryFailed()
{
    // A removal that is still held takes precedence; start() clears it, so after an apply run the
    // code below is reached.
    if (m_removal && !isUploading()) {
        co_await retryRemoval();
        co_return;
    }
    const std::optional<QUuid> setID = uploadSetID();
    if (!setID)
        co_return;
    // The names are copied out first, because start() replaces m_uploads.
    const QStringList failed = failedRepositories(m_uploads);
    if (failed.isEmpty())
        co_return;
    // The failed repositories are run again in full, not just their failed lines; a variable that
    // went through the first time then ends as unchanged if its value still matches.
    co_await start(*setID, failed);
}

} // namespace talvora
