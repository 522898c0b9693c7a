// The apply engine: runs a preset on its repositories, a few at a time, and
// reports every step on its line of `uploads`.

#include "app/appstate.h"
#include "app/ratelimitpause.h"

#include "model/blanks.h"
#include "model/error.h"
#include "model/secretnames.h"

#include <QDateTime>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace talvora {

namespace {

using Status = UploadResult::Status;

// Shared by the workers of one run; touched on the UI thread only.
struct Run
{
    QPointer<AppState> state;
    SecretSet preset; // as it was when the run started
    QStringList repositories;
    GitHubClient client; // sends through `pause`
    std::shared_ptr<RateLimitPause> pause;
    qsizetype next = 0;
};

bool fullySuccessful(const QList<RepositoryUpload> &uploads)
{
    return std::all_of(uploads.cbegin(), uploads.cend(), [](const RepositoryUpload &upload) {
        if (upload.error)
            return upload.results.isEmpty();
        return std::all_of(upload.results.cbegin(), upload.results.cend(), [](const UploadResult &line) {
            using Kind = Status::Kind;
            return line.status.kind == Kind::created || line.status.kind == Kind::updated;
        });
    });
}

} // namespace

QUuid AppState::settingsLineID()
{
    static const QUuid id = QUuid::createUuid();
    return id;
}

QUuid AppState::pagesLineID()
{
    static const QUuid id = QUuid::createUuid();
    return id;
}

int AppState::failedCount(const RepositoryUpload &upload)
{
    if (upload.error)
        return int(upload.results.size());
    return int(std::count_if(upload.results.cbegin(), upload.results.cend(),
                             [](const UploadResult &line) { return line.status.isFailed(); }));
}

QStringList AppState::failedRepositories() const
{
    QStringList failed;
    for (const RepositoryUpload &upload : m_uploads) {
        if (failedCount(upload) > 0)
            failed.append(upload.repository);
    }
    return failed;
}

template<typename Change>
void AppState::changeUpload(const QString &repository, Change change)
{
    const auto found = std::find_if(m_uploads.cbegin(), m_uploads.cend(),
                                    [&](const RepositoryUpload &u) { return u.repository == repository; });
    if (found == m_uploads.cend())
        return;
    const qsizetype row = found - m_uploads.cbegin();
    RepositoryUpload upload = *found;
    change(upload);
    if (upload == m_uploads.at(row))
        return;
    m_uploads[row] = upload;
    m_uploadsModel.updateRow(int(row), upload);
    Q_EMIT uploadsChanged();
}

void AppState::setLine(const QString &repository, const QUuid &line, const Status &status)
{
    changeUpload(repository, [&](RepositoryUpload &upload) {
        const auto found = std::find_if(upload.results.begin(), upload.results.end(),
                                        [&](const UploadResult &r) { return r.id == line; });
        if (found != upload.results.end())
            found->status = status;
    });
}

void AppState::failRepository(const QString &repository, const SecretSet &preset, const QString &message)
{
    if (!preset.repositorySettings && !preset.pages) {
        // Every line is a secret line: the repository failed as a whole.
        changeUpload(repository, [&](RepositoryUpload &upload) {
            upload.error = message;
            for (UploadResult &line : upload.results)
                line.status = Status::failed(notSentMessage);
        });
        return;
    }
    // The settings and Pages lines keep what their own steps gave them.
    changeUpload(repository, [&](RepositoryUpload &upload) {
        for (const SecretItem &secret : preset.secrets) {
            const auto found = std::find_if(upload.results.begin(), upload.results.end(),
                                            [&](const UploadResult &r) { return r.id == secret.id; });
            if (found != upload.results.end())
                found->status = Status::failed(message);
        }
    });
}

void AppState::failPendingLines(const QString &message)
{
    QList<RepositoryUpload> uploads = m_uploads;
    for (RepositoryUpload &upload : uploads) {
        for (UploadResult &line : upload.results) {
            if (line.status.kind == Status::Kind::pending)
                line.status = Status::failed(message);
        }
    }
    setUploads(uploads);
}

int AppState::estimatedRequests(const SecretSet &preset, qsizetype repositories)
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
    if (!preset.secrets.isEmpty()) {
        if (preset.target == SecretTarget::environment)
            perRepository += 2; // look for the environment, create it
        perRepository += 1 + int(preset.secrets.size()); // key, then one per secret
    }
    return perRepository * int(repositories);
}

QString AppState::applyQuotaNotice(const QUuid &setID) const
{
    const qsizetype index = presetIndex(setID);
    if (index < 0 || !m_apiQuota)
        return {};
    const SecretSet &preset = m_secretSets.at(index);
    const int needed = estimatedRequests(preset, preset.repositories.size());
    // Past its reset the quota has been renewed in full.
    const bool renewed = m_apiQuota->resetAt.isValid() && m_waitClock->now() >= m_apiQuota->resetAt;
    const int remaining = renewed ? m_apiQuota->limit : m_apiQuota->remaining;
    if (needed <= remaining)
        return {};
    return QStringLiteral("Esta ejecución necesita unas ") + QString::number(needed)
            + QStringLiteral(" peticiones y quedan ") + QString::number(remaining) + QStringLiteral(".");
}

QCoro::Task<> AppState::runLineStep(QPointer<AppState> state, QString repository, QUuid line,
                                    std::function<QCoro::Task<>()> call)
{
    state->setLine(repository, line, Status::running());
    std::optional<QString> failure;
    try {
        co_await call();
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    if (state)
        state->setLine(repository, line, failure ? Status::failed(*failure) : Status::updated());
}

QCoro::Task<> AppState::runRepository(QPointer<AppState> state, SecretSet preset, QString repository,
                                      GitHubClient client, std::shared_ptr<RateLimitPause> pause)
{
    // After every suspension the state may be gone: then nothing is touched.
    // Once the run has stopped waiting for GitHub, the lines not yet started
    // have failed already and nothing more is sent.
    std::optional<QString> failure;
    const auto failureText = [] { return describeError(std::current_exception()); };
    const auto stopped = [&] { return !state || pause->exhausted(); };

    if (preset.repositorySettings) {
        co_await runLineStep(state, repository, settingsLineID(),
                             [&] { return client.applySettings(repository, *preset.repositorySettings); });
        if (stopped())
            co_return;
    }

    if (preset.pages) {
        co_await runLineStep(state, repository, pagesLineID(),
                             [&] { return client.applyPages(repository, *preset.pages); });
        if (stopped())
            co_return;
    }

    if (preset.secrets.isEmpty())
        co_return;

    const QString environment = trimmedBlanks(preset.environment);

    if (preset.target == SecretTarget::environment) {
        failure.reset();
        try {
            co_await client.ensureEnvironment(repository, environment);
        } catch (...) {
            failure = failureText();
        }
        if (stopped())
            co_return;
        if (failure) {
            state->failRepository(repository, preset, *failure);
            co_return;
        }
    }

    // One key for all the secrets of this repository.
    std::optional<RepositoryPublicKey> key;
    try {
        key = co_await client.fetchPublicKey(repository, preset.target, environment);
    } catch (...) {
        failure = failureText();
    }
    if (stopped())
        co_return;
    if (!key) {
        state->failRepository(repository, preset, *failure);
        co_return;
    }

    for (const SecretItem &secret : preset.secrets) {
        state->setLine(repository, secret.id, Status::running());
        std::optional<bool> replaced;
        try {
            replaced = co_await client.putSecret(repository, preset.target, environment, normalizedName(secret),
                                                 secret.value, *key);
        } catch (...) {
            failure = failureText();
        }
        if (!state)
            co_return;
        if (replaced)
            state->setLine(repository, secret.id, *replaced ? Status::updated() : Status::created());
        else
            state->setLine(repository, secret.id, Status::failed(*failure));
        if (pause->exhausted())
            co_return;
    }
}

namespace {

// One of the run's lanes: takes the next repository in list order each time
// its previous one has ended, so at most as many run at once as there are lanes.
QCoro::Task<> runLane(std::shared_ptr<Run> run,
                      QCoro::Task<> (*runRepository)(QPointer<AppState>, SecretSet, QString, GitHubClient,
                                                     std::shared_ptr<RateLimitPause>))
{
    while (run->state && !run->pause->exhausted() && run->next < run->repositories.size()) {
        const QString repository = run->repositories.at(run->next++);
        co_await runRepository(run->state, run->preset, repository, run->client, run->pause);
    }
}

} // namespace

QCoro::Task<> AppState::startUpload(QUuid setID, std::optional<QStringList> repositories)
{
    const std::optional<GitHubClient> client = makeClient();
    if (!client)
        co_return;
    const qsizetype index = presetIndex(setID);
    if (index < 0)
        co_return;
    if (m_isUploading)
        co_return;
    const SecretSet preset = m_secretSets.at(index);
    const QStringList runRepositories = repositories ? *repositories : preset.repositories;
    if (runRepositories.isEmpty())
        co_return;

    setUploadSetID(setID);
    setUploadSetName(preset.name.isEmpty() ? unnamedSetName : preset.name);
    setUploadDestination(summary(preset));

    QList<UploadResult> lines;
    if (preset.repositorySettings)
        lines.append(UploadResult{settingsLineID(), settingsLineName, Status::pending()});
    if (preset.pages)
        lines.append(UploadResult{pagesLineID(), pagesLineName, Status::pending()});
    for (const SecretItem &secret : preset.secrets)
        lines.append(UploadResult{secret.id, normalizedName(secret), Status::pending()});
    QList<RepositoryUpload> uploads;
    uploads.reserve(runRepositories.size());
    for (const QString &repository : runRepositories)
        uploads.append(RepositoryUpload{repository, lines, std::nullopt});
    setUploads(uploads);
    setUploading(true);
    setShowUploadSheet(true);

    const QPointer<AppState> self(this);
    // One pause for every lane: while GitHub asks one to wait, none sends.
    const auto pause = std::make_shared<RateLimitPause>(m_waitClock);
    QObject::connect(pause.get(), &RateLimitPause::resumesAtChanged, this,
                     [this, pause = pause.get()] { setUploadResumesAt(pause->resumesAt()); });
    QObject::connect(pause.get(), &RateLimitPause::exhaustedChanged, this, [this, pause = pause.get()] {
        setUploadResumesAt(std::nullopt);
        failPendingLines(*pause->exhausted());
    });
    const auto run = std::make_shared<Run>(Run{self, preset, runRepositories, client->withGate(pause), pause});
    std::vector<QCoro::Task<>> lanes;
    const qsizetype laneCount = std::min<qsizetype>(maxConcurrentRepositories, runRepositories.size());
    lanes.reserve(laneCount);
    for (qsizetype i = 0; i < laneCount; ++i)
        lanes.push_back(runLane(run, &AppState::runRepository)); // starts at once, in list order
    for (QCoro::Task<> &lane : lanes)
        co_await lane;
    if (!self)
        co_return;

    setUploadResumesAt(std::nullopt);
    setUploading(false);
    // Only a complete, fully successful run of the preset itself is recorded;
    // a retry never is, nor a preset deleted while it ran.
    if (repositories || !fullySuccessful(m_uploads))
        co_return;
    const qsizetype current = presetIndex(setID);
    if (current < 0)
        co_return;
    QList<SecretSet> sets = m_secretSets;
    sets[current].lastSentAt = QDateTime::currentDateTimeUtc();
    setSecretSets(sets);
    saveNow();
}

QCoro::Task<> AppState::retryFailed()
{
    if (!m_uploadSetID)
        co_return;
    const QStringList failed = failedRepositories();
    if (failed.isEmpty())
        co_return;
    co_await startUpload(*m_uploadSetID, failed);
}

} // namespace talvora
