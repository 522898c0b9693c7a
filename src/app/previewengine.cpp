#include "app/previewengine.h"

#include "app/organizationplan.h"

#include "app/ratelimitpause.h"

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
    QStringList repositories;
    GitHubClient client; // sends through `pause`
    std::shared_ptr<RateLimitPause> pause;
    qsizetype next = 0;

    // The engine while this is still its current read; asked after every suspension.
    [[nodiscard]] PreviewEngine *engine() const
    {
        return guard && guard->m_generation == generation ? guard.data() : nullptr;
    }
};

namespace {

QString yesNo(std::optional<bool> value)
{
    if (!value)
        return u"Desconocido"_s;
    return *value ? u"Sí"_s : u"No"_s;
}

QString shownText(const QString &text)
{
    return text.isEmpty() ? u"—"_s : text;
}

QString folderName(const QString &path)
{
    return path.isEmpty() ? shownText(path) : pagesFolderName(path);
}

PreviewLine settingLine(Kind kind, QString name, QString current, QString wanted)
{
    const State state = current == wanted ? State::unchanged : State::willChange;
    return PreviewLine{kind, std::move(name), state, std::nullopt, std::move(current), std::move(wanted)};
}

} // namespace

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
        m_gate->close(RateLimitPause::stoppedText);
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
// Lines

QList<PreviewLine> PreviewEngine::secretLines(const SecretSet &preset, const QString &repository,
                                              const QList<SecretMetadata> &existing)
{
    QList<PreviewLine> lines;
    QStringList presetNames;
    for (const SecretItem &secret : preset.secrets) {
        const QString name = normalizedName(secret);
        const bool seen = std::any_of(presetNames.cbegin(), presetNames.cend(),
                                      [&](const QString &other) { return sameSecretName(other, name); });
        if (name.isEmpty() || seen)
            continue;
        presetNames.append(name);
        const auto found = std::find_if(existing.cbegin(), existing.cend(), [&](const SecretMetadata &entry) {
            return sameSecretName(entry.name.toUpper(), name);
        });
        if (found == existing.cend()) {
            lines.append(PreviewLine{Kind::secret, name, State::willCreate, std::nullopt, {}, {}});
            continue;
        }
        // Changed more than the margin after Talvora last wrote it (to this
        // repository, else in the preset's last complete run): by someone else.
        std::optional<QDateTime> ours = secretWrittenAt(preset, secret.id, repository);
        if (!ours)
            ours = preset.lastSentAt;
        const State state = ours && found->updatedAt > ours->addSecs(clockMargin.count()) ? State::changedOutside
                                                                                          : State::willUpdate;
        lines.append(PreviewLine{Kind::secret, name, state, found->updatedAt, {}, {}});
    }
    for (const SecretMetadata &entry : existing) {
        const QString name = entry.name.toUpper();
        const bool inPreset = std::any_of(presetNames.cbegin(), presetNames.cend(),
                                          [&](const QString &other) { return sameSecretName(other, name); });
        if (!inPreset)
            lines.append(PreviewLine{Kind::secret, entry.name, State::notInPreset, entry.updatedAt, {}, {}});
    }
    return lines;
}

QList<PreviewLine> PreviewEngine::variableLines(const SecretSet &preset, const QList<VariableEntry> &existing)
{
    QList<PreviewLine> lines;
    QStringList presetNames;
    for (const VariableItem &variable : appliedVariables(preset)) {
        const QString name = normalizedName(variable);
        const bool seen = std::any_of(presetNames.cbegin(), presetNames.cend(),
                                      [&](const QString &other) { return sameSecretName(other, name); });
        if (name.isEmpty() || seen)
            continue;
        presetNames.append(name);
        const auto found = std::find_if(existing.cbegin(), existing.cend(), [&](const VariableEntry &entry) {
            return sameSecretName(entry.name.toUpper(), name);
        });
        if (found == existing.cend()) {
            lines.append(PreviewLine{Kind::variable, name, State::willCreate, std::nullopt, {}, variable.value});
            continue;
        }
        const State state = found->value == variable.value ? State::unchanged : State::willChange;
        lines.append(PreviewLine{Kind::variable, name, state, found->updatedAt, found->value, variable.value});
    }
    for (const VariableEntry &entry : existing) {
        const QString name = entry.name.toUpper();
        const bool inPreset = std::any_of(presetNames.cbegin(), presetNames.cend(),
                                          [&](const QString &other) { return sameSecretName(other, name); });
        if (!inPreset)
            lines.append(PreviewLine{Kind::variable, entry.name, State::notInPreset, entry.updatedAt, entry.value, {}});
    }
    return lines;
}

QList<PreviewLine> PreviewEngine::settingsLines(const RepositorySettings &wanted, const RepositoryDetails &current)
{
    QList<PreviewLine> lines;
    constexpr Kind kind = Kind::pullRequestSetting;
    if (wanted.pullRequestCreationPolicy) {
        const std::optional<PullRequestCreationPolicy> policy = current.pullRequestCreationPolicy
                ? pullRequestCreationPolicyFromRawValue(*current.pullRequestCreationPolicy)
                : std::nullopt;
        lines.append(settingLine(kind, u"Pueden crear pull requests"_s,
                                 policy ? creationPolicyName(*policy) : u"Desconocido"_s,
                                 creationPolicyName(*wanted.pullRequestCreationPolicy)));
    }
    lines.append(settingLine(kind, u"Permitir merge commits"_s, yesNo(current.allowMergeCommit),
                             yesNo(wanted.allowMergeCommit)));
    lines.append(settingLine(kind, u"Permitir squash merging"_s, yesNo(current.allowSquashMerge),
                             yesNo(wanted.allowSquashMerge)));
    lines.append(settingLine(kind, u"Permitir rebase merging"_s, yesNo(current.allowRebaseMerge),
                             yesNo(wanted.allowRebaseMerge)));
    if (wanted.deleteBranchOnMerge) {
        lines.append(settingLine(kind, u"Eliminar la rama al hacer merge"_s, yesNo(current.deleteBranchOnMerge),
                                 yesNo(wanted.deleteBranchOnMerge)));
    }
    return lines;
}

QList<PreviewLine> PreviewEngine::pagesLines(const PagesSettings &wanted, const std::optional<PagesSettings> &current,
                                             const QString &defaultBranch)
{
    QList<PreviewLine> lines;
    constexpr Kind kind = Kind::pagesSetting;
    lines.append(settingLine(kind, u"Origen"_s, current ? buildTypeName(current->buildType) : u"Desactivado"_s,
                             buildTypeName(wanted.buildType)));
    if (wanted.buildType != PagesBuildType::legacy)
        return lines;
    // As the apply run publishes it: an empty branch is the default branch.
    const QString branch = trimmedBlanks(wanted.branch).isEmpty() ? defaultBranch : trimmedBlanks(wanted.branch);
    const bool legacySite = current && current->buildType == PagesBuildType::legacy;
    lines.append(settingLine(kind, u"Rama"_s, shownText(legacySite ? current->branch : QString()), shownText(branch)));
    lines.append(
            settingLine(kind, u"Carpeta"_s, legacySite ? folderName(current->path) : u"—"_s, folderName(wanted.path)));
    return lines;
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
        for (const PreviewLine &line : repository.lines) {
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
    std::optional<RepositoryDetails> details;

    const bool hasVariables = !appliedVariables(preset).isEmpty();
    if (isOrganizationPreset(preset)) {
        // GitHub gives a repository's own secret precedence over the organization's.
        const OrganizationSecretKind kind = preset.organization->kind;
        const SecretTarget own = kind == OrganizationSecretKind::dependabot ? SecretTarget::dependabot
                : kind == OrganizationSecretKind::codespaces                ? SecretTarget::codespaces
                                                                            : SecretTarget::actions;
        QSet<QString> names;
        if (!preset.secrets.isEmpty()) {
            for (const SecretMetadata &secret : co_await client.listSecrets(repository, own, QString()))
                names.insert(secret.name.toUpper());
        }
        for (const OrganizationItem &item : organizationItems(preset)) {
            if (item.kind == OrganizationItem::Kind::secret && names.contains(item.name))
                result.lines.append(PreviewLine{Kind::organizationPrecedence, item.name, State::changedOutside,
                                                std::nullopt, precedenceText, QString()});
        }
    } else if (!preset.secrets.isEmpty() || hasVariables) {
        const QString environment = trimmedBlanks(preset.environment);
        bool environmentMissing = false;
        if (preset.target == SecretTarget::environment && !co_await client.environmentExists(repository, environment)) {
            // A 404 for the environment is also what a missing repository gives.
            details = co_await client.fetchRepositoryDetails(repository);
            environmentMissing = true;
            result.notice = missingEnvironmentText;
        }
        if (!preset.secrets.isEmpty()) {
            QList<SecretMetadata> existing;
            if (!environmentMissing)
                existing = co_await client.listSecrets(repository, preset.target, environment);
            result.lines.append(secretLines(preset, repository, existing));
        }
        if (hasVariables) {
            QList<VariableEntry> existing;
            if (!environmentMissing) {
                const std::optional<QString> where =
                        preset.target == SecretTarget::environment ? std::optional(environment) : std::nullopt;
                existing = co_await client.listVariables(repository, where);
            }
            result.lines.append(variableLines(preset, existing));
        }
    }

    const bool needsDefaultBranch = preset.pages && preset.pages->buildType == PagesBuildType::legacy
            && trimmedBlanks(preset.pages->branch).isEmpty();
    if (!details && (preset.repositorySettings || needsDefaultBranch))
        details = co_await client.fetchRepositoryDetails(repository);
    if (preset.repositorySettings)
        result.lines.append(settingsLines(*preset.repositorySettings, *details));
    if (preset.pages) {
        const std::optional<PagesSettings> site = co_await client.fetchPages(repository);
        result.lines.append(pagesLines(*preset.pages, site, details ? details->defaultBranch : QString()));
    }
    co_return result;
}

QCoro::Task<RepositoryPreview> PreviewEngine::readOrganization(GitHubClient client, SecretSet preset,
                                                               QList<Repository> catalogue)
{
    RepositoryPreview result{
            organizationElementName(preset), RepositoryPreview::Status::done, std::nullopt, std::nullopt, {}};
    const QList<Repository> repositories = co_await resolveRepositories(client, preset.repositories, catalogue);
    for (const OrganizationItem &item : organizationItems(preset)) {
        const OrganizationItemPlan plan =
                co_await readItemPlan(client, *preset.organization, item, repositories, std::nullopt);
        OrganizationItemPlan now = plan;
        now.selection.clear();
        for (const Repository &repository : plan.current)
            now.selection.append(repository.id);
        now.added.clear();
        now.removed.clear();
        QString current = plan.exists ? now.detail() : QString();
        if (plan.exists && now.visibility == SecretVisibility::selected)
            current.chop(QStringLiteral(" (+0, −0)").size()); // who reads it now, without a change
        if (item.kind == OrganizationItem::Kind::secret) {
            result.lines.append(PreviewLine{Kind::organizationSecret, item.name,
                                            plan.exists ? State::willChange : State::willCreate, std::nullopt, current,
                                            plan.detail()});
            continue;
        }
        // A variable reads back: its value is compared, as a repository variable's.
        const bool accessChanges = !plan.added.isEmpty() || !plan.removed.isEmpty();
        const State state = !plan.exists                           ? State::willCreate
                : plan.currentValue != item.value || accessChanges ? State::willChange
                                                                   : State::unchanged;
        PreviewLine line{Kind::organizationVariable, item.name, state, std::nullopt, plan.currentValue, item.value};
        line.currentAccess = plan.exists && accessChanges ? current : QString();
        line.wantedAccess = plan.detail();
        result.lines.append(line);
    }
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

QCoro::Task<> PreviewEngine::runLane(std::shared_ptr<Run> run)
{
    while (run->engine() && run->next < run->repositories.size()) {
        const QString repository = run->repositories.at(run->next++);
        run->engine()->setRepository(
                RepositoryPreview{repository, RepositoryPreview::Status::reading, std::nullopt, std::nullopt, {}});
        RepositoryPreview result;
        try {
            result = co_await readRepository(run->client, run->preset, repository);
        } catch (...) {
            result = RepositoryPreview{repository,
                                       RepositoryPreview::Status::done,
                                       describeError(std::current_exception()),
                                       std::nullopt,
                                       {}};
        }
        if (PreviewEngine *engine = run->engine())
            engine->setRepository(result);
    }
}

QCoro::Task<> PreviewEngine::start(QUuid setID)
{
    const std::optional<GitHubClient> client = m_connection.makeClient();
    if (!client || !m_presets.hasPreset(setID))
        co_return;
    SecretSet preset = m_presets.preset(setID);
    // Only what could be applied is read: a preset with a problem may have
    // no destination at all (an organization preset without its organization).
    if (!problems(preset).isEmpty()) {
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
    preview.setName = displayName(preset);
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
    const auto pause = std::make_shared<RateLimitPause>(m_connection.rateLimitPause());
    connect(pause.get(), &RateLimitPause::resumesAtChanged, this, [this, generation, pause = pause.get()] {
        if (m_generation == generation)
            setResumesAt(pause->resumesAt());
    });
    m_gate = pause;
    setResumesAt(pause->resumesAt());
    const auto run =
            std::make_shared<Run>(Run{this, generation, preset, preset.repositories, client->withGate(pause), pause});

    if (isOrganizationPreset(preset)) {
        const QString element = organizationElementName(preset);
        setRepository(RepositoryPreview{element, RepositoryPreview::Status::reading, std::nullopt, std::nullopt, {}});
        RepositoryPreview result;
        try {
            result = co_await readOrganization(run->client, preset, m_connection.repositories());
        } catch (...) {
            result = RepositoryPreview{element,
                                       RepositoryPreview::Status::done,
                                       describeError(std::current_exception()),
                                       std::nullopt,
                                       {}};
        }
        if (!run->engine())
            co_return;
        setRepository(result);
    }

    std::vector<QCoro::Task<>> lanes;
    const qsizetype laneCount = std::min<qsizetype>(maxConcurrentRepositories, preset.repositories.size());
    lanes.reserve(laneCount);
    for (qsizetype i = 0; i < laneCount; ++i)
        lanes.push_back(runLane(run)); // starts at once, in list order
    for (QCoro::Task<> &lane : lanes)
        co_await lane;
    if (!run->engine())
        co_return;
    m_gate.reset();
    setResumesAt(std::nullopt);
    m_preview->reading = false;
    Q_EMIT previewChanged();
}

} // namespace talvora
