#pragma once

#include "app/organizationplan.h"
#include "app/waitclock.h"
#include "github/ratelimit.h"
#include "model/records.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace talvora {

class AppState;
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

// What a removal run deletes from one repository.
struct RepositoryRemoval
{
    QString repository;
    QList<RemovalItem> items;

    friend bool operator==(const RepositoryRemoval &, const RepositoryRemoval &) = default;
};

// The apply engine: runs a preset on its repositories through
// maxConcurrentRepositories lanes, each taking the next repository in list
// order once its previous one has ended. The lanes share one RateLimitPause,
// so while GitHub asks one to wait none sends. Every step is written on its
// line of the state's `uploads` as it happens.
//
// Lifetime: AppState owns its one engine as a member. A run's coroutines hold
// only the run; they reach the engine (and through it the state) through
// Run::engine(), which is null once the engine is gone and is asked again
// after every suspension. So no coroutine touches an engine or a state that
// outlived it, and a run whose engine went away sends nothing more.
class UploadEngine final : public QObject
{
    Q_OBJECT

public:
    // Repository tasks of one run in flight at once.
    static constexpr int maxConcurrentRepositories = 4;

    static inline const QString settingsLineName = QStringLiteral("Ajustes de pull requests");
    static inline const QString pagesLineName = QStringLiteral("GitHub Pages");
    // The secret lines of a repository that failed as a whole.
    static inline const QString notSentMessage = QStringLiteral("No se envió");

    explicit UploadEngine(AppState &state);
    ~UploadEngine() override;

    // The clock runs read and wait on; the system clock until set.
    void setWaitClock(std::shared_ptr<WaitClock> clock);
    [[nodiscard]] const WaitClock &waitClock() const noexcept { return *m_clock; }

    // See AppState::startUpload and AppState::retryFailed.
    QCoro::Task<> start(QUuid setID, std::optional<QStringList> repositories);
    QCoro::Task<> retryFailed();
    // The repositories the apply confirmation of `setID` named as losing
    // access to each organization item; the next full run of that preset may
    // drop exactly these (and no other) from a selection. Without it nothing
    // is ever dropped.
    void approveOrganizationRemovals(QUuid setID, ApprovedRemovals removals);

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
    // The last run (active or ended) was a removal.
    [[nodiscard]] bool isRemoval() const noexcept { return m_removal.has_value(); }
    // "¿Eliminar «NOMBRE» de N repositorios?" for one item, otherwise
    // "¿Eliminar N secretos de M repositorios?"; M counts every repository.
    [[nodiscard]] static QString removalQuestion(const QList<RepositoryRemoval> &removals);
    // The plan that removes `item` from every repository of `preset`.
    [[nodiscard]] static QList<RepositoryRemoval> removalFromAll(const SecretSet &preset, const RemovalItem &item);

    // Repositories of `uploads` with at least one failed line, in run order.
    [[nodiscard]] static QStringList failedRepositories(const QList<RepositoryUpload> &uploads);
    // The lines of the upload when it failed as a whole, else its failed lines.
    [[nodiscard]] static int failedCount(const RepositoryUpload &upload);
    // Identifiers of the settings and Pages lines, the same for every
    // repository and every run of the process.
    [[nodiscard]] static QUuid settingsLineID();
    [[nodiscard]] static QUuid pagesLineID();
    // About how many requests applying `preset` to `repositories` repositories
    // makes when nothing fails.
    [[nodiscard]] static int estimatedRequests(const SecretSet &preset, qsizetype repositories);
    // "Esta ejecución necesita unas N peticiones y quedan R." when a run of
    // `preset` needs more requests than `quota` has left; empty otherwise.
    [[nodiscard]] QString quotaNotice(const SecretSet &preset, const std::optional<ApiQuota> &quota) const;

Q_SIGNALS:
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
        QString destination; // uploadDestination
        // Per repository, the items not yet removed (nor found absent).
        QList<RepositoryRemoval> outstanding;
    };

    QCoro::Task<> runRemoval(QList<RepositoryRemoval> removals, bool retry);
    QCoro::Task<> retryRemoval();
    static QCoro::Task<> removalLane(std::shared_ptr<RemovalRun> run);
    static QCoro::Task<> removeFromRepository(std::shared_ptr<RemovalRun> run, RepositoryRemoval removal);
    // After a removal run: forgets what it removed and drops from the preset
    // every item no repository holds any more.
    void settleRemoval();
    void setRemoval(std::optional<Removal> removal);
    // A rate-limit pause wired to the state's countdown and to stop().
    [[nodiscard]] std::shared_ptr<RateLimitPause> openGate();
    void closeGate(const std::shared_ptr<RateLimitPause> &pause);

    static QCoro::Task<> runLane(std::shared_ptr<Run> run);
    // The organization element of an organization preset (organizationupload.cpp).
    static QCoro::Task<> runOrganization(QPointer<UploadEngine> guard, GitHubClient client,
                                         std::shared_ptr<RateLimitPause> pause, SecretSet preset, QString element,
                                         ApprovedRemovals approved, QList<Repository> catalogue);
    void setLineDetail(const QString &repository, const QUuid &line, const QString &detail);
    static QCoro::Task<> runRepository(std::shared_ptr<Run> run, QString repository);
    // The key and every secret; false when the repository should go no further.
    static QCoro::Task<bool> runSecrets(std::shared_ptr<Run> run, QString repository, QString environment);
    // Every variable: updated, or created when GitHub has none of that name.
    static QCoro::Task<> runVariables(std::shared_ptr<Run> run, QString repository, QString environment);
    [[nodiscard]] static QList<UploadResult> variableLines(const SecretSet &preset);
    // One settings or Pages step on its own line: running, then updated or failed.
    static QCoro::Task<> runLineStep(std::shared_ptr<Run> run, QString repository, QUuid line,
                                     std::function<QCoro::Task<>()> call);

    // Line updates, each one change of `uploads`. A repository that is not in
    // the run is left alone.
    template<typename Change>
    void changeUpload(const QString &repository, Change change);
    void setLine(const QString &repository, const QUuid &line, const UploadResult::Status &status);
    void failRepository(const QString &repository, const SecretSet &preset, const QString &message);
    // Every line not yet started, of every repository of the run.
    void failPendingLines(const QString &message);

    void setStopping(bool stopping);

    AppState &m_state;
    std::shared_ptr<WaitClock> m_clock;
    // The gate of the active run, for stop(); null between runs.
    std::shared_ptr<RateLimitPause> m_activeGate;
    std::optional<std::pair<QUuid, ApprovedRemovals>> m_approvedRemovals;
    bool m_stopping = false;
    std::optional<Removal> m_removal;
};

} // namespace talvora
