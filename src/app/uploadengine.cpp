#include "app/uploadengine.h"

#include "app/assign.h"
#include "app/logging.h"
#include "app/ratelimitpause.h"

#include "model/blanks.h"
#include "model/error.h"
#include "model/secretnames.h"

#include <QDateTime>
#include <QPointer>

#include <algorithm>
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
    qsizetype next = 0;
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
        if (upload.error)
            return upload.results.isEmpty();
        return std::all_of(upload.results.cbegin(), upload.results.cend(), [](const UploadResult &line) {
            return line.status.kind == Status::Kind::created || line.status.kind == Status::Kind::updated;
        });
    });
}

QString currentErrorText()
{
    return describeError(std::current_exception());
}

// The text a step failed with, or nothing when its request was never sent
// because the run closed its gate: its lines already say so.
std::optional<QString> ownFailureText()
{
    try {
        throw;
    } catch (const NotSentError &) {
        return std::nullopt;
    } catch (...) {
        return currentErrorText();
    }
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
    }
    return "";
}

void logOutcome(const QString &repository, const QString &line, const Status &status)
{
    if (status.kind == Status::Kind::pending || status.kind == Status::Kind::running)
        return;
    if (status.isFailed())
        qCDebug(lcApply).noquote().nospace() << repository << ' ' << line << ": failed: " << status.message;
    else
        qCDebug(lcApply).noquote().nospace() << repository << ' ' << line << ": " << outcomeWord(status.kind);
}

} // namespace

UploadEngine::UploadEngine(ConnectionSource &connection, PresetStore &presets, QObject *parent)
    : QObject(parent),
      m_connection(connection),
      m_presets(presets),
      m_clock(std::make_shared<SystemWaitClock>())
{ }

UploadEngine::~UploadEngine() = default;

void UploadEngine::setWaitClock(std::shared_ptr<WaitClock> clock)
{
    if (clock)
        m_clock = std::move(clock);
}

QUuid UploadEngine::settingsLineID()
{
    static const QUuid id = QUuid::createUuid();
    return id;
}

QUuid UploadEngine::pagesLineID()
{
    static const QUuid id = QUuid::createUuid();
    return id;
}

int UploadEngine::failedCount(const RepositoryUpload &upload)
{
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
    // The requests of each step when what it looks for is already there,
    // plus the creation the environment step most often needs.
    int perRepository = 0;
    if (preset.repositorySettings)
        perRepository += 1; // PATCH
    if (preset.pages) {
        perRepository += 2; // read the site, then create or update it
        if (preset.pages->buildType == PagesBuildType::legacy) {
            perRepository += 1; // the source branch
            if (trimmedBlanks(preset.pages->branch).isEmpty())
                perRepository += 1; // the default branch
        }
    }
    const qsizetype variables = appliedVariables(preset).size();
    if (isOrganizationPreset(preset)) {
        // The secrets' key, then per item its read, its selection and its write, once for all repositories.
        const int key = preset.secrets.isEmpty() ? 0 : 1;
        return perRepository * int(repositories) + key + 3 * int(preset.secrets.size() + variables);
    }
    if (!preset.secrets.isEmpty() || variables > 0) {
        if (preset.target == SecretTarget::environment)
            perRepository += 2; // look for the environment, create it
    }
    if (!preset.secrets.isEmpty())
        perRepository += 1 + int(preset.secrets.size()); // key, then one per secret
    perRepository += int(variables); // one update each

    return perRepository * int(repositories);
}

QString UploadEngine::quotaNotice(const SecretSet &preset, const std::optional<ApiQuota> &quota) const
{
    if (!quota)
        return {};
    const int needed = estimatedRequests(preset, preset.repositories.size());
    // Past its reset the quota has been renewed in full.
    const bool renewed = quota->resetAt.isValid() && m_clock->now() >= quota->resetAt;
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
    if (assign(m_uploads, uploads))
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
    const auto found = std::find_if(m_uploads.cbegin(), m_uploads.cend(),
                                    [&](const RepositoryUpload &u) { return u.repository == repository; });
    if (found == m_uploads.cend())
        return;
    RepositoryUpload changed = *found;
    change(changed);
    if (changed == *found)
        return;
    const qsizetype index = found - m_uploads.cbegin();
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
        found->status = status;
        logOutcome(repository, found->name, status);
    });
}

void UploadEngine::failRepository(const QString &repository, const SecretSet &preset, const QString &message)
{
    if (!preset.repositorySettings && !preset.pages) {
        // Every line is a secret line: the repository failed as a whole.
        changeUpload(repository, [&](RepositoryUpload &upload) {
            upload.error = message;
            for (UploadResult &line : upload.results)
                line.status = Status::failed(notSentMessage);
            qCDebug(lcApply).noquote().nospace() << repository << ": failed as a whole: " << message;
        });
        return;
    }
    // The settings and Pages lines keep what their own steps gave them.
    changeUpload(repository, [&](RepositoryUpload &upload) {
        for (UploadResult &line : upload.results) {
            if (line.item == UploadResult::Item::secret || line.item == UploadResult::Item::variable) {
                line.status = Status::failed(message);
                logOutcome(repository, line.name, line.status);
            }
        }
    });
}

void UploadEngine::failPendingLines(const QString &message)
{
    QList<RepositoryUpload> uploads = m_uploads;
    for (RepositoryUpload &upload : uploads) {
        for (UploadResult &line : upload.results) {
            if (line.status.kind == Status::Kind::pending) {
                line.status = Status::failed(message);
                logOutcome(upload.repository, line.name, line.status);
            }
        }
    }
    setUploads(uploads);
}

// ---------------------------------------------------------------------------
// The run

QCoro::Task<> UploadEngine::runLineStep(std::shared_ptr<Run> run, QString repository, QUuid line,
                                        std::function<QCoro::Task<>()> call)
{
    run->engine()->setLine(repository, line, Status::running());
    std::optional<QString> failure;
    try {
        co_await call();
    } catch (...) {
        failure = currentErrorText();
    }
    if (UploadEngine *engine = run->engine())
        engine->setLine(repository, line, failure ? Status::failed(*failure) : Status::updated());
}

QCoro::Task<> UploadEngine::runRepository(std::shared_ptr<Run> run, QString repository)
{
    const SecretSet &preset = run->preset;
    GitHubClient &client = run->client;
    std::optional<QString> failure;

    if (preset.repositorySettings) {
        co_await runLineStep(run, repository, settingsLineID(),
                             [&] { return client.applySettings(repository, *preset.repositorySettings); });
        if (run->stopped())
            co_return;
    }

    if (preset.pages) {
        co_await runLineStep(run, repository, pagesLineID(),
                             [&] { return client.applyPages(repository, *preset.pages); });
        if (run->stopped())
            co_return;
    }

    if (preset.secrets.isEmpty() && appliedVariables(preset).isEmpty())
        co_return;

    const QString environment = trimmedBlanks(preset.environment);

    // A step that failed by itself is written even when the gate closed
    // while it was on its way: its own error says more than the closing.
    // (A request the closed gate kept back leaves no failure and a stopped run.)
    if (preset.target == SecretTarget::environment) {
        try {
            co_await client.ensureEnvironment(repository, environment);
        } catch (...) {
            failure = ownFailureText();
        }
        if (UploadEngine *engine = run->engine(); engine && failure)
            engine->failRepository(repository, preset, *failure);
        if (failure || run->stopped())
            co_return;
    }

    if (!preset.secrets.isEmpty() && (!co_await runSecrets(run, repository, environment) || run->stopped()))
        co_return;
    co_await runVariables(run, repository, environment);
}

QCoro::Task<bool> UploadEngine::runSecrets(std::shared_ptr<Run> run, QString repository, QString environment)
{
    const SecretSet &preset = run->preset;
    GitHubClient &client = run->client;
    std::optional<QString> failure;

    // One key for all the secrets of this repository.
    std::optional<RepositoryPublicKey> key;
    try {
        key = co_await client.fetchPublicKey(repository, preset.target, environment);
    } catch (...) {
        failure = ownFailureText();
    }
    if (UploadEngine *engine = run->engine(); engine && failure)
        engine->failRepository(repository, preset, *failure);
    if (!key || run->stopped())
        co_return false;

    // What this repository got, kept in the preset as one change when its
    // secrets are done (or the run stopped): its preview then knows these
    // writes were ours.
    QList<QUuid> written;
    const auto keepWritten = [&] {
        UploadEngine *engine = run->engine();
        if (!engine || written.isEmpty())
            return;
        if (engine->recordSecretWrites(preset.id, repository, written))
            run->recordedWrites = true;
    };
    for (const SecretItem &secret : preset.secrets) {
        run->engine()->setLine(repository, secret.id, Status::running());
        std::optional<bool> replaced;
        try {
            replaced = co_await client.putSecret(repository, preset.target, environment, normalizedName(secret),
                                                 secret.value, *key);
        } catch (...) {
            failure = currentErrorText(); // a request not sent fails its own line
        }
        // The answer to a request already sent is written even when the run
        // stopped meanwhile.
        UploadEngine *engine = run->engine();
        if (!engine)
            co_return false;
        engine->setLine(repository, secret.id,
                        replaced ? (*replaced ? Status::updated() : Status::created()) : Status::failed(*failure));
        if (replaced)
            written.append(secret.id);
        if (run->stopped()) {
            keepWritten();
            co_return false;
        }
    }
    keepWritten();
    co_return true;
}

bool UploadEngine::recordSecretWrites(const QUuid &setID, const QString &repository, const QList<QUuid> &secrets)
{
    if (secrets.isEmpty() || !m_presets.hasPreset(setID))
        return false;
    // The device's time once GitHub has answered: GitHub dated the write no later.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    SecretSet preset = m_presets.preset(setID);
    for (const QUuid &secret : secrets)
        preset.secretWrites.insert(secretWriteKey(secret, repository), now);
    m_presets.setPreset(setID, preset); // saved with the presets' next save, at the latest at the run's end
    return true;
}

QList<UploadResult> UploadEngine::variableLines(const SecretSet &preset)
{
    QList<UploadResult> lines;
    for (const VariableItem &variable : appliedVariables(preset))
        lines.append(
                UploadResult{variable.id, normalizedName(variable), Status::pending(), UploadResult::Item::variable});
    return lines;
}

QCoro::Task<> UploadEngine::runVariables(std::shared_ptr<Run> run, QString repository, QString environment)
{
    const SecretSet &preset = run->preset;
    GitHubClient &client = run->client;
    const std::optional<QString> where =
            preset.target == SecretTarget::environment ? std::optional(environment) : std::nullopt;
    for (const VariableItem &variable : appliedVariables(preset)) {
        run->engine()->setLine(repository, variable.id, Status::running());
        const QString name = normalizedName(variable);
        Status outcome = Status::updated();
        try {
            // Most runs find the variable there already: one request instead of a read and a write.
            bool missing = false;
            try {
                co_await client.updateVariable(repository, where, name, variable.value);
            } catch (const GitHubError &error) {
                if (error.statusCode() != 404)
                    throw;
                missing = true;
            }
            if (missing) {
                // A run stopped meanwhile keeps it back, which fails the line.
                try {
                    co_await client.createVariable(repository, where, name, variable.value);
                    outcome = Status::created();
                } catch (const GitHubError &error) {
                    if (error.statusCode() != 409)
                        throw;
                    missing = false; // created meanwhile by someone else: updated after all
                }
                if (!missing)
                    co_await client.updateVariable(repository, where, name, variable.value);
            }
        } catch (...) {
            outcome = Status::failed(currentErrorText());
        }
        UploadEngine *engine = run->engine();
        if (!engine)
            co_return;
        engine->setLine(repository, variable.id, outcome);
        if (run->stopped())
            co_return;
    }
}

QCoro::Task<> UploadEngine::runLane(std::shared_ptr<Run> run)
{
    while (!run->stopped() && run->next < run->repositories.size()) {
        const QString repository = run->repositories.at(run->next++);
        co_await runRepository(run, repository);
    }
}

void UploadEngine::approveOrganizationRemovals(QUuid setID, ApprovedRemovals removals)
{
    m_approvedRemovals = std::pair{setID, std::move(removals)};
}

void UploadEngine::setLineDetail(const QString &repository, const QUuid &line, const QString &detail)
{
    changeUpload(repository, [&](RepositoryUpload &upload) {
        for (UploadResult &result : upload.results) {
            if (result.id == line)
                result.detail = detail;
        }
    });
}

QCoro::Task<> UploadEngine::start(QUuid setID, std::optional<QStringList> repositories)
{
    const QPointer<UploadEngine> guard(this);
    const std::optional<GitHubClient> client = m_connection.makeClient();
    if (!client || !m_presets.hasPreset(setID) || isUploading())
        co_return;
    const SecretSet preset = m_presets.preset(setID);
    QStringList runRepositories = repositories ? *repositories : preset.repositories;
    if (runRepositories.isEmpty())
        co_return;

    setRemoval(std::nullopt);
    // An organization preset stores its secrets once, in the organization;
    // its repositories keep only their settings and Pages lines.
    const bool organization = isOrganizationPreset(preset);
    const QString organizationElement = organization ? organizationElementName(preset) : QString();
    const bool runsOrganization = organization && (!repositories || repositories->contains(organizationElement));
    SecretSet lanePreset = preset;
    ApprovedRemovals approved;
    if (organization) {
        lanePreset.secrets.clear();
        lanePreset.variables.clear();
        runRepositories.removeAll(organizationElement);
        if (!lanePreset.repositorySettings && !lanePreset.pages)
            runRepositories.clear();
        // An approval belongs to the one confirmation of a full run, and to
        // the retries of that run.
        if (!repositories && m_approvedRemovals && m_approvedRemovals->first == setID)
            approved = m_approvedRemovals->second;
        else if (repositories && m_runApprovedRemovals && m_runApprovedRemovals->first == setID)
            approved = m_runApprovedRemovals->second;
    }
    m_approvedRemovals.reset();
    if (!repositories)
        m_runApprovedRemovals = std::pair{setID, approved};

    setUploadSetID(setID);
    setUploadSetName(displayName(preset));
    setUploadDestination(summary(preset));

    QList<UploadResult> lines;
    if (lanePreset.repositorySettings)
        lines.append(UploadResult{settingsLineID(), settingsLineName, Status::pending()});
    if (lanePreset.pages)
        lines.append(UploadResult{pagesLineID(), pagesLineName, Status::pending()});
    for (const SecretItem &secret : lanePreset.secrets)
        lines.append(UploadResult{secret.id, normalizedName(secret), Status::pending(), UploadResult::Item::secret});
    lines.append(variableLines(lanePreset));
    QList<RepositoryUpload> uploads;
    uploads.reserve(runRepositories.size() + 1);
    if (runsOrganization) {
        QList<UploadResult> organizationLines;
        for (const OrganizationItem &item : organizationItems(preset)) {
            const auto kind = item.kind == OrganizationItem::Kind::variable ? UploadResult::Item::variable
                                                                            : UploadResult::Item::secret;
            organizationLines.append(UploadResult{item.id, item.name, Status::pending(), kind});
        }
        uploads.append(RepositoryUpload{organizationElement, organizationLines, std::nullopt});
    }
    for (const QString &repository : runRepositories)
        uploads.append(RepositoryUpload{repository, lines, std::nullopt});
    setUploads(uploads);
    setUploading(true);
    Q_EMIT runStarted();
    qCDebug(lcApply).nospace() << "run start: " << (repositories ? "retry, " : "") << runRepositories.size()
                               << " repositories, " << lines.size() << " lines each";

    // One pause for every lane: while GitHub asks one to wait, none sends.
    // Its signals reach the countdown only while its run lasts: a sleeper that
    // wakes after the run must not touch the next run's countdown.
    const std::shared_ptr<RateLimitPause> pause = openGate();
    if (runsOrganization) {
        co_await runOrganization(this, client->withGate(pause), pause, preset, organizationElement, approved,
                                 m_connection.repositories());
        if (!guard)
            co_return;
    }
    const auto run = std::make_shared<Run>(Run{this, lanePreset, runRepositories, client->withGate(pause), pause});

    std::vector<QCoro::Task<>> lanes;
    const qsizetype laneCount = std::min<qsizetype>(maxConcurrentRepositories, runRepositories.size());
    lanes.reserve(laneCount);
    for (qsizetype i = 0; i < laneCount; ++i)
        lanes.push_back(runLane(run)); // starts at once, in list order
    for (QCoro::Task<> &lane : lanes)
        co_await lane;
    if (!run->engine())
        co_return;

    closeGate(pause);
    setUploading(false);
    if (lcApply().isDebugEnabled()) {
        int created = 0, updated = 0, failed = 0;
        for (const RepositoryUpload &upload : m_uploads) {
            failed += failedCount(upload);
            for (const UploadResult &line : upload.results) {
                created += line.status.kind == Status::Kind::created;
                updated += line.status.kind == Status::Kind::updated;
            }
        }
        qCDebug(lcApply).nospace() << "run end: " << created << " created, " << updated << " updated, " << failed
                                   << " failed";
    }
    // Only a complete, fully successful run of the preset itself moves its
    // last run; a retry never does, nor a preset deleted while it ran. What
    // any run wrote is kept with the preset all the same.
    if (!repositories && fullySuccessful(m_uploads) && m_presets.hasPreset(setID)) {
        SecretSet sent = m_presets.preset(setID);
        sent.lastSentAt = QDateTime::currentDateTimeUtc();
        m_presets.setPreset(setID, sent);
        run->recordedWrites = true;
    }
    if (run->recordedWrites)
        m_presets.saveNow();
}

void UploadEngine::stop()
{
    if (!m_activeGate || m_activeGate->closed())
        return;
    qCDebug(lcApply) << "stop requested";
    setStopping(true);
    m_activeGate->close(RateLimitPause::stoppedText);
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
    if (m_removal && !isUploading()) {
        co_await retryRemoval();
        co_return;
    }
    const std::optional<QUuid> setID = uploadSetID();
    if (!setID)
        co_return;
    const QStringList failed = failedRepositories(m_uploads);
    if (failed.isEmpty())
        co_return;
    co_await start(*setID, failed);
}

} // namespace talvora
