#pragma once

#include "app/enginesources.h"
#include "app/journal/journal.h"
#include "app/runner.h"
#include "app/sections/organization/organizationplan.h"
#include "app/waitclock.h"
#include "github/ratelimit.h"
#include "model/records.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <initializer_list>
#include <memory>
#include <optional>

namespace talvora {

class RateLimitPause;

// One thing a removal run deletes from a repository.
struct RemovalItem
{
    enum class Kind { secret, variable };

    // The line's identifier; the preset item's own when it is one.
    QUuid id = QUuid::createUuid();
    Kind kind = Kind::secret;
    QString name; // as sent: trimmed and upper-cased
    // The preset holds it: it leaves the preset once every repository is rid of it.
    bool inPreset = false;

    friend bool operator==(const RemovalItem &, const RemovalItem &) = default;
};

// What a removal on an organization preset does to one of its items.
enum class OrganizationRemoval {
    access, // the preset's repositories leave the item's selected repositories
    item, // the organization's secret or variable itself is deleted
};

// What a removal run deletes from one repository (or, deleting an
// organization item, from the organization's element).
struct RepositoryRemoval
{
    QString repository;
    QList<RemovalItem> items;

    friend bool operator==(const RepositoryRemoval &, const RepositoryRemoval &) = default;
};

// The apply engine: runs a preset on its repositories on the runner's lanes
// (runner.h), each repository through the sections the preset uses, in
// applyOrder() (sections/sections.h). The lanes wait out the connection's
// rate-limit pause, with every other run and preview: while GitHub asks any
// of them to wait, none sends. The engine holds the state of its last run:
// every step is written on its line of `uploads` as it happens.
//
// It reaches the rest of the application only through a ConnectionSource and
// a PresetStore, which must outlive it.
//
// Lifetime: a run's coroutines hold only the run; they reach the engine
// through Run::engine(), which is null once the engine is gone and is asked
// again after every suspension. So no coroutine touches an engine that
// outlived it, and a run whose engine went away sends nothing more.
class UploadEngine final : public QObject
{
    Q_OBJECT

    Q_PROPERTY(QList<talvora::RepositoryUpload> uploads READ uploads WRITE setUploads NOTIFY uploadsChanged)
    // The preset of the last run, its name and its destination as the sheet shows them.
    Q_PROPERTY(std::optional<QUuid> uploadSetID READ uploadSetID WRITE setUploadSetID NOTIFY uploadSetIDChanged)
    Q_PROPERTY(QString uploadSetName READ uploadSetName WRITE setUploadSetName NOTIFY uploadSetNameChanged)
    Q_PROPERTY(
            QString uploadDestination READ uploadDestination WRITE setUploadDestination NOTIFY uploadDestinationChanged)
    Q_PROPERTY(bool isUploading READ isUploading WRITE setUploading NOTIFY isUploadingChanged)
    // While a run waits for GitHub's rate limit: when it sends again.
    Q_PROPERTY(std::optional<QDateTime> uploadResumesAt READ uploadResumesAt NOTIFY uploadResumesAtChanged)
    // Derived from uploads; changes with it.
    Q_PROPERTY(QStringList failedRepositories READ failedRepositories NOTIFY uploadsChanged)

public:
    // Repository tasks of one run in flight at once.
    static constexpr int maxConcurrentRepositories = runLaneCount;

    // The secret lines of a repository that failed as a whole.
    static inline const QString notSentMessage = QStringLiteral("No se envió");

    UploadEngine(ConnectionSource &connection, PresetStore &presets, QObject *parent = nullptr);
    ~UploadEngine() override;

    [[nodiscard]] const QList<RepositoryUpload> &uploads() const noexcept { return m_uploads; }
    [[nodiscard]] const std::optional<QUuid> &uploadSetID() const noexcept { return m_uploadSetID; }
    [[nodiscard]] const QString &uploadSetName() const noexcept { return m_uploadSetName; }
    [[nodiscard]] const QString &uploadDestination() const noexcept { return m_uploadDestination; }
    [[nodiscard]] bool isUploading() const noexcept { return m_isUploading; }
    [[nodiscard]] const std::optional<QDateTime> &uploadResumesAt() const noexcept { return m_uploadResumesAt; }
    // Repositories of uploads with at least one failed line, in run order.
    [[nodiscard]] QStringList failedRepositories() const { return failedRepositories(m_uploads); }

    // Setters notify only on an actual change; the runs write through them,
    // and a screen test may set a finished run up with them.
    void setUploads(const QList<RepositoryUpload> &uploads);
    void setUploadSetID(const std::optional<QUuid> &id);
    void setUploadSetName(const QString &name);
    void setUploadDestination(const QString &destination);
    void setUploading(bool uploading);
    void setUploadResumesAt(const std::optional<QDateTime> &when);

    // Where every write of the runs is recorded; none (or a closed journal)
    // records nothing. Must outlive the engine or be unset first.
    void setJournal(Journal *journal) { m_journal = journal; }
    [[nodiscard]] Journal *journal() const { return m_journal.data(); }

    // The clock runs read and wait on; the system clock until set.
    void setWaitClock(std::shared_ptr<WaitClock> clock);
    [[nodiscard]] const WaitClock &waitClock() const noexcept { return *m_clock; }

    // Applies the preset to its repositories, or to `repositories` when given
    // (a retry), at most maxConcurrentRepositories at a time. Returns when the
    // run has ended; never throws. Refuses silently without a client, without
    // such a preset, while a run is active, with no repository to apply to, or
    // with a secret whose value is missing (hasMissingValues).
    QCoro::Task<> start(QUuid setID, std::optional<QStringList> repositories = std::nullopt);
    // Reruns the last run for its failed repositories only.
    QCoro::Task<> retryFailed();
    // What the apply confirmation of `setID` named as to be removed (the
    // repositories losing access to each organization item, the environment
    // rules exact mode removes or lowers); the next full run of that preset,
    // and its retries, may remove exactly these and nothing else. Without it
    // nothing is ever removed.
    void approveRemovals(QUuid setID, ApprovedRemovals removals);

    // Stops the active run: nothing more is sent, requests on their way finish
    // and their answers are written, every line not yet sent fails with
    // RateLimitPause::stoppedText. The run then ends as any other (its failed
    // repositories can be retried). Nothing happens without an active run.
    void stop();
    // From a stop until its run has ended.
    [[nodiscard]] bool isStopping() const noexcept { return m_stopping; }

    // ---- Removal runs (removalrun.cpp) ----------------------------------

    // Deletes the items from their repositories, on the destination of the
    // preset `setID`, through the same lanes, pause, stop and `uploads` as an
    // apply run: one line per repository and item, ending removed, absent or
    // failed. An item of the preset leaves it (and the presets are saved)
    // once every repository is rid of it, counting the retries of this
    // removal. Refuses silently as start() does, and with nothing to remove.
    QCoro::Task<> startRemoval(QUuid setID, QList<RepositoryRemoval> removals);
    // On an organization preset: takes the preset's repositories out of the
    // item's selected repositories (one line per repository, each other
    // repository keeping its access), or deletes the item from the
    // organization (one line on the organization's element). Each run first
    // reads the item: one the organization lacks fails every line, and so
    // does an access removal on an item visible to all or to private
    // repositories (accessRefusal). The item leaves the preset once every
    // line is done, counting retries. Refuses silently as startRemoval does,
    // and for a preset that is not an organization one.
    QCoro::Task<> startOrganizationRemoval(QUuid setID, RemovalItem item, OrganizationRemoval what);
    // The last run (active or ended) was a removal.
    [[nodiscard]] bool isRemoval() const noexcept { return m_removal.has_value(); }
    // "¿Eliminar «NOMBRE» de N repositorios?" for one item, otherwise
    // "¿Eliminar N secretos de M repositorios?"; M counts every repository.
    [[nodiscard]] static QString removalQuestion(const QList<RepositoryRemoval> &removals);
    // The plan that removes `item` from every repository of `preset`.
    [[nodiscard]] static QList<RepositoryRemoval> removalFromAll(const SecretSet &preset, const RemovalItem &item);
    // "el secreto «X»" / "la variable «X»".
    [[nodiscard]] static QString itemPhrase(const RemovalItem &item);
    // Why the preset's repositories cannot lose access to `item` alone while
    // it is visible to all, or to the private, repositories of `organization`
    // (`selected`: GitHub refused because it no longer is visible to chosen ones only).
    [[nodiscard]] static QString accessRefusal(const RemovalItem &item, const QString &organization,
                                               SecretVisibility visibility);
    // A removal whose path cannot exist: an organization preset's items are
    // not in its repositories, and an environment needs its name.
    [[nodiscard]] static bool removablePerRepository(const SecretSet &preset);

    // Repositories of `uploads` with at least one failed line, in run order.
    [[nodiscard]] static QStringList failedRepositories(const QList<RepositoryUpload> &uploads);
    // The lines of the upload when it failed as a whole, else its failed lines.
    [[nodiscard]] static int failedCount(const RepositoryUpload &upload);
    // The lines of an apply run of `preset` on each of its repositories, in
    // the order applied.
    [[nodiscard]] static QList<UploadResult> repositoryLines(const SecretSet &preset);
    // About how many requests applying `preset` to `repositories` repositories
    // makes when nothing fails.
    [[nodiscard]] static int estimatedRequests(const SecretSet &preset, qsizetype repositories);
    // "Esta ejecución necesita unas N peticiones y quedan R." when a run of
    // `preset` needs more requests than `quota` has left; empty otherwise.
    [[nodiscard]] QString quotaNotice(const SecretSet &preset, const std::optional<ApiQuota> &quota) const;

Q_SIGNALS:
    // Repository `index` of uploads changed in place; uploadsChanged follows.
    void uploadChanged(qsizetype index);
    void uploadsChanged();
    void uploadSetIDChanged();
    void uploadSetNameChanged();
    void uploadDestinationChanged();
    void isUploadingChanged();
    void uploadResumesAtChanged();
    // An apply or removal run has begun: its progress is worth showing.
    void runStarted();
    void stoppingChanged();
    // isRemoval changed: the next run is of the other kind.
    void runKindChanged();

private:
    struct Run;
    struct RemovalRun;
    // The removal the last run belonged to, for its retries.
    struct Removal
    {
        QUuid setID;
        SecretTarget target = SecretTarget::actions;
        QString environment; // trimmed
        // An organization preset's removal, and where its item lives.
        std::optional<OrganizationRemoval> organization;
        OrganizationDestination destination;
        QString uploadDestination;
        // Per repository, the items not yet removed (nor found absent).
        QList<RepositoryRemoval> outstanding;
    };

    QCoro::Task<> runRemoval(QList<RepositoryRemoval> removals, bool retry);
    QCoro::Task<> retryRemoval();
    // An organization removal's read of its item: the text that fails every line, or nothing.
    static QCoro::Task<std::optional<QString>> checkOrganizationItem(std::shared_ptr<RemovalRun> run);
    static QCoro::Task<bool> removeOne(std::shared_ptr<RemovalRun> run, QString repository, RemovalItem item);
    static QCoro::Task<> removeFromRepository(std::shared_ptr<RemovalRun> run, RepositoryRemoval removal);
    // After a removal run: forgets what it removed and drops from the preset
    // every item no repository holds any more.
    void settleRemoval();
    void setRemoval(std::optional<Removal> removal);
    // The run's gate, wired to its countdown (uploadResumesAt) and to stop().
    [[nodiscard]] std::shared_ptr<RateLimitPause> openGate();
    void closeGate();

    class RunScope;
    static QCoro::Task<> runRepository(std::shared_ptr<Run> run, QString repository);
    void setLineDetail(const QString &repository, const QUuid &line, const QString &detail);
    // Keeps in the preset that `secrets` were written to `repository` now;
    // false when there was nothing to keep or no such preset.
    bool recordSecretWrites(const QUuid &setID, const QString &repository, const QList<QUuid> &secrets);

    // Line updates, each one change of `uploads`. A repository that is not in
    // the run is left alone.
    template<typename Change>
    void changeUpload(const QString &repository, Change change);
    void setLine(const QString &repository, const QUuid &line, const UploadResult::Status &status);
    // Every secret and variable line of the repository fails with `message`;
    // the repository fails as a whole when they are all it has.
    void failItems(const QString &repository, const QString &message);
    // Every line not yet started, of every repository of the run.
    void failPendingLines(const QString &message);

    void setStopping(bool stopping);

    // ---- The journal of the run ----
    struct LineValues
    {
        std::optional<QString> before;
        std::optional<QString> after;
        QByteArray restore;
    };
    // A journal run for the run about to start; its lines' kinds by line id.
    void beginJournalRun(JournalRun::Kind kind, bool retry, QHash<QUuid, JournalLine::What> what,
                         QString organizationElement = {}, QString organizationLogin = {});
    void endJournalRun();
    // Records `line` of `repository` if its new status follows a write (or a
    // failure); `previous` is what the line showed before.
    void journalLine(const QString &repository, const UploadResult &line, const UploadResult::Status &previous);
    // "run end: 3 created, 2 updated, 1 failed" on talvora.apply.
    void logRunEnd(const char *what, std::initializer_list<UploadResult::Status::Kind> outcomes) const;

    ConnectionSource &m_connection;
    PresetStore &m_presets;
    std::shared_ptr<WaitClock> m_clock;
    QList<RepositoryUpload> m_uploads;
    // Where each repository's row is, so a line's step finds it at once.
    QHash<QString, qsizetype> m_uploadRows;
    std::optional<QUuid> m_uploadSetID;
    QString m_uploadSetName;
    QString m_uploadDestination;
    bool m_isUploading = false;
    std::optional<QDateTime> m_uploadResumesAt;
    // The gate of the active run, for stop(); none between runs.
    std::unique_ptr<RunGate> m_gate;
    // Given by the next full run's confirmation; then kept for its retries.
    std::optional<std::pair<QUuid, ApprovedRemovals>> m_approvedRemovals;
    std::optional<std::pair<QUuid, ApprovedRemovals>> m_runApprovedRemovals;
    bool m_stopping = false;
    std::optional<Removal> m_removal;
    QPointer<Journal> m_journal;
    qint64 m_journalRun = 0;
    QHash<QUuid, JournalLine::What> m_journalWhat;
    QString m_journalElement; // the organization element's row, recorded under the login
    QString m_journalLogin;
    QHash<std::pair<QString, QUuid>, LineValues> m_lineValues;
};

} // namespace talvora
