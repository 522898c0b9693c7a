#include "app/previewengine.h"

#include "app/ratelimitpause.h"
#include "app/runner.h"
#include "app/sections/organization/organizationsection.h"
#include "app/sections/sections.h"
#include "app/sections/security/securitysection.h"

#include "model/blanks.h"
#include "model/error.h"
#include "model/secretnames.h"

#include <QPointer>
#include <QSet>

#include <algorithm>
#include <vector>

namespace talvora {

using namespace Qt::StringLiterals;
using State = PreviewLine::State;
using Kind = PreviewLine::Kind;

// What the lanes of one read share; touched on the UI thread only.
struct PreviewEngine::Run
{
    QPointer<PreviewEngine> guard;
    quint64 generation = 0;
    SecretSet preset;
    GitHubClient client; // sends through the read's gate
    bool organization = false; // reads the organization element
    QList<Repository> catalogue; // for the organization element: the repositories' ids

    // The engine while this is still its current read; asked after every suspension.
    [[nodiscard]] PreviewEngine *engine() const
    {
        return guard && guard->m_generation == generation ? guard.data() : nullptr;
    }
};

PreviewEngine::PreviewEngine(ConnectionSource &connection, PresetStore &presets)
    : m_connection(connection),
      m_presets(presets),
      m_clock(std::make_shared<SystemWaitClock>())
{ }

PreviewEngine::~PreviewEngine() = default;

void PreviewEngine::setWaitClock(std::shared_ptr<WaitClock> clock)
{
    if (clock)
        m_clock = std::move(clock);
}

void PreviewEngine::closeGate()
{
    // A dropped read sends nothing more, not even once a pause ends.
    if (m_gate)
        m_gate->close();
    m_gate.reset();
}

void PreviewEngine::clear()
{
    ++m_generation; // a read still running writes nothing more
    closeGate();
    setResumesAt(std::nullopt);
    if (m_preview) {
        m_preview.reset();
        Q_EMIT previewChanged();
    }
}

void PreviewEngine::setResumesAt(const std::optional<QDateTime> &when)
{
    if (m_resumesAt == when)
        return;
    m_resumesAt = when;
    Q_EMIT resumesAtChanged();
}

// ---------------------------------------------------------------------------
// Counts

quint64 PreviewEngine::readHash(const SecretSet &preset)
{
    size_t seed = qHashMulti(0, preset.id, int(preset.target), preset.environment);
    seed = qHashMulti(seed, preset.organization.has_value(), preset.organization ? qHash(*preset.organization) : 0);
    for (const SecretItem &secret : preset.secrets)
        seed = qHashMulti(seed, secret.id, secret.name);
    seed = qHashRange(preset.variables.cbegin(), preset.variables.cend(), seed);
    seed = qHashRange(preset.repositories.cbegin(), preset.repositories.cend(), seed);
    seed = qHashMulti(seed, preset.repositorySettings.has_value(),
                      preset.repositorySettings ? qHash(*preset.repositorySettings) : 0, preset.pages.has_value(),
                      preset.pages ? qHash(*preset.pages) : 0);
    seed = qHashMulti(seed, preset.environments.has_value(), preset.environments ? qHash(*preset.environments) : 0);
    seed = qHashMulti(seed, preset.security.has_value(), preset.security ? qHash(*preset.security) : 0);
    return quint64(seed);
}

void PreviewEngine::noteRun(const QStringList &elements)
{
    if (!m_preview || m_preview->stale)
        return;
    QSet<QString> written;
    for (const QString &element : elements)
        written.insert(element.toCaseFolded());
    for (const RepositoryPreview &repository : m_preview->repositories) {
        if (written.contains(repository.repository.toCaseFolded())) {
            m_preview->stale = true;
            Q_EMIT previewChanged();
            return;
        }
    }
}

PreviewCounts PreviewEngine::counts(const PresetPreview &preview)
{
    PreviewCounts counts;
    counts.repositories = int(preview.repositories.size());
    for (const RepositoryPreview &repository : preview.repositories) {
        if (repository.error) {
            ++counts.errors;
            continue;
        }
        counts.writeToken +=
                std::any_of(repository.lines.cbegin(), repository.lines.cend(), &SecuritySection::givesWriteToken);
        counts.withoutDependabotAlerts += std::any_of(repository.lines.cbegin(), repository.lines.cend(),
                                                      &SecuritySection::lacksDependabotAlerts);
        for (const PreviewLine &line : repository.lines) {
            if (line.kind == Kind::pullRequestSetting || line.kind == Kind::pagesSetting
                || line.kind == Kind::environment || line.kind == Kind::securitySetting) {
                if (line.state == State::notInPreset)
                    continue;
                ++counts.settingLines;
                counts.settingsToChange += line.state == State::willCreate || line.state == State::willChange;
                continue;
            }
            if (line.kind == Kind::variable || line.kind == Kind::organizationVariable) {
                counts.variablesToCreate += line.state == State::willCreate;
                counts.variablesToChange += line.state == State::willChange;
                continue;
            }
            if (line.kind == Kind::organizationSecret) {
                ++(line.state == State::willCreate ? counts.willCreate : counts.willUpdate);
                continue;
            }
            if (line.kind != Kind::secret)
                continue;
            switch (line.state) {
            case State::willCreate: ++counts.willCreate; break;
            case State::changedOutside: ++counts.changedOutside; [[fallthrough]];
            case State::willUpdate: ++counts.willUpdate; break;
            default: break;
            }
        }
    }
    return counts;
}

std::optional<PreviewCounts> PreviewEngine::confirmationCounts(const SecretSet &preset) const
{
    if (!m_preview || m_preview->reading || m_preview->stale || m_preview->setID != preset.id
        || m_preview->readHash != readHash(preset))
        return std::nullopt;
    const QDateTime now = m_clock->now();
    const qint64 age = m_preview->startedAt.msecsTo(now);
    if (age < 0 || age > std::chrono::duration_cast<std::chrono::milliseconds>(freshFor).count())
        return std::nullopt;
    const PreviewCounts result = counts(*m_preview);
    if (result.errors > 0)
        return std::nullopt;
    return result;
}

// ---------------------------------------------------------------------------
// The read

QCoro::Task<RepositoryPreview> PreviewEngine::readRepository(GitHubClient client, SecretSet preset, QString repository)
{
    RepositoryPreview result{repository, RepositoryPreview::Status::done, std::nullopt, std::nullopt, {}};
    ReadScope scope(client, preset, repository, result);
    for (const Section *section : statusOrder()) {
        if (section->isUsed(preset))
            co_await section->read(scope);
    }
    co_return result;
}

QCoro::Task<RepositoryPreview> PreviewEngine::readOrganization(GitHubClient client, SecretSet preset,
                                                               QList<Repository> catalogue)
{
    const QString element = organizationElementName(preset);
    RepositoryPreview result{element, RepositoryPreview::Status::done, std::nullopt, std::nullopt, {}};
    ReadScope scope(client, preset, element, result);
    co_await OrganizationSection::readElement(scope, std::move(catalogue));
    co_return result;
}

void PreviewEngine::setRepository(const RepositoryPreview &result)
{
    if (!m_preview)
        return;
    for (qsizetype i = 0; i < m_preview->repositories.size(); ++i) {
        RepositoryPreview &repository = m_preview->repositories[i];
        if (repository.repository == result.repository && repository.status != RepositoryPreview::Status::done) {
            if (repository == result)
                return;
            repository = result;
            Q_EMIT repositoryChanged(i);
            Q_EMIT previewChanged();
            return;
        }
    }
}

QCoro::Task<> PreviewEngine::readOne(std::shared_ptr<Run> run, QString repository)
{
    run->engine()->setRepository(
            RepositoryPreview{repository, RepositoryPreview::Status::reading, std::nullopt, std::nullopt, {}});
    RepositoryPreview result;
    try {
        // (No co_await inside a conditional expression: GCC 12 evaluates both branches.)
        if (run->organization)
            result = co_await readOrganization(run->client, run->preset, run->catalogue);
        else
            result = co_await readRepository(run->client, run->preset, repository);
    } catch (...) {
        result = RepositoryPreview{
                repository, RepositoryPreview::Status::done, describeError(std::current_exception()), std::nullopt, {}};
    }
    if (PreviewEngine *engine = run->engine())
        engine->setRepository(result);
}

QCoro::Task<> PreviewEngine::start(QUuid setID)
{
    const std::optional<GitHubClient> client = m_connection.makeClient();
    if (!client || !m_presets.hasPreset(setID))
        co_return;
    SecretSet preset = m_presets.preset(setID);
    // Only what could be applied is read: a preset with a problem may have
    // no destination at all (an organization preset without its organization).
    if (!readProblems(preset).isEmpty()) {
        clear();
        co_return;
    }
    // A read never needs a secret's value: the read keeps none.
    for (SecretItem &secret : preset.secrets)
        secret.value.clear();

    const quint64 generation = ++m_generation;
    closeGate();
    PresetPreview preview;
    preview.setID = setID;
    preview.readHash = readHash(preset);
    preview.presetName = displayName(preset);
    preview.target = preset.target;
    preview.environment = trimmedBlanks(preset.environment);
    preview.startedAt = m_clock->now();
    preview.reading = true;
    preview.repositories.reserve(preset.repositories.size() + 1);
    if (isOrganizationPreset(preset))
        preview.repositories.append(
                RepositoryPreview{organizationElementName(preset), RepositoryPreview::Status::pending, {}, {}, {}});
    for (const QString &repository : preset.repositories)
        preview.repositories.append(RepositoryPreview{repository, RepositoryPreview::Status::pending, {}, {}, {}});
    m_preview = std::move(preview);
    Q_EMIT previewChanged();

    // The connection's one pause: while GitHub asks any run or read to wait,
    // none sends.
    m_gate = std::make_unique<RunGate>(m_connection, this,
                                       [this](const std::optional<QDateTime> &until) { setResumesAt(until); });
    GitHubClient gated = client->withGate(m_gate->pause());

    if (isOrganizationPreset(preset)) {
        const QString element = organizationElementName(preset);
        const auto run = std::make_shared<Run>(Run{this, generation, preset, gated, true, m_connection.repositories()});
        co_await readOne(run, element);
        if (!run->engine())
            co_return;
    }
    const auto run = std::make_shared<Run>(Run{this, generation, preset, gated, false, {}});
    // Named first: GCC 12 destroys a lambda made inside a co_await expression twice.
    const std::function<QCoro::Task<>(qsizetype)> work = [run](qsizetype i) {
        return readOne(run, run->preset.repositories.at(i));
    };
    const std::function<bool()> stopped = [run] { return !run->engine(); };
    co_await runLanes(preset.repositories.size(), work, stopped);
    if (!run->engine())
        co_return;
    m_gate.reset();
    setResumesAt(std::nullopt);
    m_preview->reading = false;
    Q_EMIT previewChanged();
}

} // namespace talvora
