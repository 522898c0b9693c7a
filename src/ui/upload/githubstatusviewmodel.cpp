#include "githubstatusviewmodel.h"

#include "ui/components/relativetime.h"
#include "ui/upload/uploadviewmodel.h"

#include "app/appstate.h"
#include "model/blanks.h"
#include "model/secretnames.h"

namespace talvora {

using namespace Qt::StringLiterals;
using State = PreviewLine::State;
using Kind = PreviewLine::Kind;

// ---------------------------------------------------------------------------
// GitHubStatusRowsModel

std::pair<int, QString> GitHubStatusRow::key() const
{
    if (kind != Kind::line)
        return {int(kind), {}};
    return {int(kind), line.value(u"group"_s).toString() + QChar(0x1f) + line.value(u"name"_s).toString()};
}

QVariant GitHubStatusRowsModel::rowData(const Row &row, int role) const
{
    switch (role) {
    case KindRole:
        switch (row.kind) {
        case Row::Kind::repository: return u"repository"_s;
        case Row::Kind::state: return u"state"_s;
        case Row::Kind::error: return u"error"_s;
        case Row::Kind::notice: return u"notice"_s;
        case Row::Kind::line: return u"line"_s;
        }
        return {};
    case Qt::DisplayRole:
        return row.kind == Row::Kind::repository ? row.repository
                : row.kind == Row::Kind::line    ? row.line.value(u"name"_s).toString()
                                                 : row.text;
    case RepositoryRole: return row.repository;
    case StatusRole: return row.status;
    case FailedRole: return row.failed;
    case TextRole: return row.text;
    case LineRole: return row.line;
    case FirstRole: return row.first;
    case LastRole: return row.last;
    default: return {};
    }
}

QHash<int, QByteArray> GitHubStatusRowsModel::roleNames() const
{
    return {
            {KindRole, "kind"},
            {RepositoryRole, "repository"},
            {StatusRole, "sectionStatus"},
            {FailedRole, "failed"},
            {TextRole, "text"},
            {LineRole, "line"},
            {FirstRole, "first"},
            {LastRole, "last"},
    };
}

// ---------------------------------------------------------------------------
// GitHubStatusViewModel

namespace {

QString groupName(Kind kind)
{
    switch (kind) {
    case Kind::secret: return u"Secretos"_s;
    case Kind::pullRequestSetting: return u"Pull requests"_s;
    case Kind::pagesSetting: return u"GitHub Pages"_s;
    case Kind::variable: return u"Variables"_s;
    case Kind::organizationSecret: return u"Secretos de la organización"_s;
    case Kind::organizationPrecedence: return u"Secretos del repositorio"_s;
    case Kind::organizationVariable: return u"Variables de la organización"_s;
    case Kind::environment: return u"Entornos"_s;
    case Kind::securitySetting: return u"Seguridad"_s;
    }
    return {};
}

QString symbolOf(State state)
{
    switch (state) {
    case State::willCreate: return u"plus.circle"_s;
    case State::willUpdate: return u"arrow.clockwise"_s;
    case State::changedOutside: return u"exclamationmark.triangle.fill"_s;
    case State::notInPreset: return u"minus.circle"_s;
    case State::unchanged: return u"checkmark.circle"_s;
    case State::willChange: return u"arrow.right.circle.fill"_s;
    case State::alwaysOn: return u"checkmark.circle.fill"_s;
    case State::unavailable: return u"minus.circle"_s;
    case State::unreadable: return u"exclamationmark.circle.fill"_s;
    }
    return {};
}

QString colorRoleOf(State state)
{
    switch (state) {
    case State::willCreate: return u"green"_s;
    case State::willUpdate:
    case State::willChange: return u"accent"_s;
    case State::changedOutside: return u"orange"_s;
    case State::unreadable: return u"red"_s;
    case State::notInPreset:
    case State::unchanged:
    case State::alwaysOn:
    case State::unavailable: break;
    }
    return u"secondary"_s;
}

// What a line found only on GitHub is removed as; nothing for lines that
// cannot be removed from here.
std::optional<RemovalItem::Kind> removalKind(const PreviewLine &line)
{
    if (line.state != State::notInPreset)
        return std::nullopt;
    switch (line.kind) {
    case Kind::secret: return RemovalItem::Kind::secret;
    case Kind::variable: return RemovalItem::Kind::variable;
    case Kind::organizationSecret:
    case Kind::organizationPrecedence:
    case Kind::organizationVariable:
    case Kind::environment:
    case Kind::pullRequestSetting:
    case Kind::pagesSetting:
    case Kind::securitySetting: break;
    }
    return std::nullopt;
}

// What ticks a line: its name, kept apart from a variable of the same name
// (names never hold a colon).
QString selectionKey(bool variable, const QString &name)
{
    return variable ? u"variable:"_s + name : name;
}

QString selectionKey(const PreviewLine &line)
{
    return selectionKey(line.kind == Kind::variable, line.name);
}

// One repository's share of the preview's counts.
PreviewCounts countsOf(const RepositoryPreview &repository)
{
    PresetPreview one;
    one.repositories = {repository};
    return PreviewEngine::counts(one);
}

PreviewCounts operator+(PreviewCounts a, const PreviewCounts &b)
{
    a.repositories += b.repositories;
    a.willCreate += b.willCreate;
    a.willUpdate += b.willUpdate;
    a.changedOutside += b.changedOutside;
    a.errors += b.errors;
    a.variablesToCreate += b.variablesToCreate;
    a.variablesToChange += b.variablesToChange;
    a.writeToken += b.writeToken;
    a.withoutDependabotAlerts += b.withoutDependabotAlerts;
    a.settingLines += b.settingLines;
    a.settingsToChange += b.settingsToChange;
    return a;
}

PreviewCounts operator-(PreviewCounts a, const PreviewCounts &b)
{
    a.repositories -= b.repositories;
    a.willCreate -= b.willCreate;
    a.willUpdate -= b.willUpdate;
    a.changedOutside -= b.changedOutside;
    a.errors -= b.errors;
    a.variablesToCreate -= b.variablesToCreate;
    a.variablesToChange -= b.variablesToChange;
    a.writeToken -= b.writeToken;
    a.withoutDependabotAlerts -= b.withoutDependabotAlerts;
    a.settingLines -= b.settingLines;
    a.settingsToChange -= b.settingsToChange;
    return a;
}

} // namespace

GitHubStatusViewModel::GitHubStatusViewModel(QObject *parent) : ViewModel(parent)
{
    // "hace N minutos" is the finest step the lines show.
    m_timeTick.setInterval(std::chrono::minutes(1));
    connect(&m_timeTick, &QTimer::timeout, this, &GitHubStatusViewModel::updateTimes);
}

void GitHubStatusViewModel::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    if (shown) {
        // Time went on while the screen was away.
        updateTimes();
        m_timeTick.start();
    } else {
        m_timeTick.stop();
    }
    Q_EMIT shownChanged();
}

void GitHubStatusViewModel::updateTimes()
{
    if (!state())
        return;
    if (const PresetPreview *current = preview())
        setPanels(current);
}

void GitHubStatusViewModel::attach()
{
    m_removal.setServices(services());
    connect(&m_removal, &RemovalViewModel::availableChanged, this, &GitHubStatusViewModel::selectionChanged);
    connect(engine(), &UploadEngine::isUploadingChanged, this, &GitHubStatusViewModel::followRun);
    PreviewEngine &engine = state()->previewEngine();
    connect(&engine, &PreviewEngine::repositoryChanged, this, &GitHubStatusViewModel::followRepository);
    connect(&engine, &PreviewEngine::previewChanged, this, &GitHubStatusViewModel::followEngine);
    connect(&engine, &PreviewEngine::resumesAtChanged, this, &GitHubStatusViewModel::previewChanged);
    // Its own preset only: an edit of another one changes nothing here.
    for (const auto signal : {&AppState::presetAdded, &AppState::presetChanged, &AppState::presetRemoved}) {
        connect(state(), signal, this, [this](const QUuid &id) {
            if (id == m_id)
                rereadPreset();
        });
    }
    rereadPreset();
    refresh();
    sync();
}

QString GitHubStatusViewModel::presetId() const
{
    return m_id.isNull() ? QString() : uuidText(m_id);
}

void GitHubStatusViewModel::setPresetId(const QString &id)
{
    const QUuid parsed = uuidFromText(id).value_or(QUuid());
    if (parsed == m_id)
        return;
    m_id = parsed;
    m_removal.setPresetId(presetId());
    m_selected.clear();
    Q_EMIT selectionChanged();
    Q_EMIT presetIdChanged();
    if (state()) {
        rereadPreset();
        refresh();
        sync();
    }
}

const PresetPreview *GitHubStatusViewModel::preview() const
{
    if (!state() || m_id.isNull())
        return nullptr;
    const std::optional<PresetPreview> &preview = state()->previewEngine().preview();
    return preview && preview->setID == m_id ? &*preview : nullptr;
}

void GitHubStatusViewModel::setPanels(const PresetPreview *preview)
{
    m_rows.setPanels(preview ? panelsOf(*preview, m_onlyChanges, services()->clock().now(), m_selected)
                             : QList<GitHubStatusRowsModel::Panel>{});
}

void GitHubStatusViewModel::refresh()
{
    if (!state() || m_id.isNull())
        return;
    const PresetPreview *current = preview();
    if ((current && current->reading) || !unavailableText().isEmpty())
        return;
    state()->previewEngine().start(m_id); // runs on by itself; the screen follows the engine
}

QString GitHubStatusViewModel::unavailableText() const
{
    return m_unavailable;
}

void GitHubStatusViewModel::rereadPreset()
{
    // Kept, not worked out on each read: a preset's problems cost as much as its repositories.
    m_unavailable = m_id.isNull() || !state()->hasPreset(m_id) || readProblems(state()->preset(m_id)).isEmpty()
            ? QString()
            : problemsText;
    // The summary counts only what the preset's security section reads.
    const std::optional<SecuritySettings> security =
            m_id.isNull() || !state()->hasPreset(m_id) ? std::nullopt : state()->preset(m_id).security;
    m_readsToken = security && security->workflowPermission.has_value();
    m_readsAlerts = security && security->dependabotAlerts.has_value();
    Q_EMIT previewChanged();
}

void GitHubStatusViewModel::sync()
{
    const PresetPreview *current = preview();
    // A ticked name no longer found (read again, removed) is forgotten.
    const qsizetype before = m_selected.size();
    if (!current) {
        m_selected.clear();
    } else if (!current->reading) {
        const QList<RepositoryRemoval> found = removalOf(*current, m_selected);
        QSet<QString> still;
        for (const RepositoryRemoval &r : found) {
            for (const RemovalItem &item : r.items)
                still.insert(selectionKey(item.kind == RemovalItem::Kind::variable, item.name));
        }
        m_selected = still;
    }
    setPanels(current);
    countAll();
    Q_EMIT previewChanged();
    if (before != m_selected.size())
        Q_EMIT selectionChanged();
}

void GitHubStatusViewModel::followRepository(qsizetype index)
{
    const PresetPreview *current = preview();
    // Only while reading (a finished read prunes the ticks over every
    // repository) and a repository the screen already shows.
    if (!current || !current->reading || m_rows.panelCount() != current->repositories.size() || index < 0
        || index >= current->repositories.size() || m_rows.panel(index).key != current->repositories[index].repository)
        return;
    const RepositoryPreview &repository = current->repositories[index];
    m_rows.setPanel(index, panelRows(repository, m_onlyChanges, services()->clock().now(), m_selected));
    m_counts = m_counts - m_repositoryCounts[index];
    m_repositoryCounts[index] = countsOf(repository);
    m_counts = m_counts + m_repositoryCounts[index];
    const bool done = repository.status == RepositoryPreview::Status::done;
    m_done += int(done) - int(m_repositoryDone[index]);
    m_repositoryDone[index] = done;
    m_changeHandled = true;
}

void GitHubStatusViewModel::followEngine()
{
    if (std::exchange(m_changeHandled, false))
        Q_EMIT previewChanged();
    else
        sync();
}

void GitHubStatusViewModel::countAll()
{
    m_repositoryCounts.clear();
    m_repositoryDone.clear();
    m_counts = {};
    m_done = 0;
    if (const PresetPreview *current = preview()) {
        for (const RepositoryPreview &repository : current->repositories) {
            m_repositoryCounts.append(countsOf(repository));
            m_counts = m_counts + m_repositoryCounts.constLast();
            m_repositoryDone.append(repository.status == RepositoryPreview::Status::done);
            m_done += m_repositoryDone.constLast();
        }
    }
}

void GitHubStatusViewModel::followRun()
{
    Q_EMIT selectionChanged();
    // What a removal of this preset took away shows once it has ended.
    if (!engine()->isUploading() && engine()->isRemoval() && engine()->uploadSetID() == m_id)
        refresh();
}

bool GitHubStatusViewModel::canRemoveSelected() const
{
    const PresetPreview *current = preview();
    if (!current || m_selected.isEmpty() || current->reading || !m_removal.available())
        return false;
    // The names were found on the destination read; never remove them from another one.
    const SecretSet now = state()->preset(m_id);
    return current->target == now.target
            && (current->target != SecretTarget::environment || current->environment == trimmedBlanks(now.environment));
}

void GitHubStatusViewModel::toggleSelected(const QString &key)
{
    const PresetPreview *current = preview();
    if (!current)
        return;
    if (m_selected.contains(key)) {
        m_selected.remove(key);
    } else {
        if (removalOf(*current, {key}).isEmpty())
            return; // not a name found only on GitHub
        m_selected.insert(key);
    }
    setPanels(current);
    Q_EMIT selectionChanged();
}

void GitHubStatusViewModel::requestRemoveSelected()
{
    const PresetPreview *current = preview();
    if (current && canRemoveSelected())
        m_removal.request(removalOf(*current, m_selected));
}

QList<RepositoryRemoval> GitHubStatusViewModel::removalOf(const PresetPreview &preview, const QSet<QString> &names)
{
    // One line identifier per ticked item, the same in every repository.
    QHash<QString, QUuid> ids;
    QList<RepositoryRemoval> plan;
    for (const RepositoryPreview &repository : preview.repositories) {
        RepositoryRemoval removal{repository.repository, {}};
        for (const PreviewLine &line : repository.lines) {
            const std::optional<RemovalItem::Kind> kind = removalKind(line);
            const QString key = selectionKey(line);
            if (!kind || !names.contains(key))
                continue;
            if (!ids.contains(key))
                ids.insert(key, QUuid::createUuid());
            removal.items.append(RemovalItem{ids.value(key), *kind, line.name, false});
        }
        if (!removal.items.isEmpty())
            plan.append(removal);
    }
    return plan;
}

void GitHubStatusViewModel::setOnlyChanges(bool only)
{
    if (m_onlyChanges == only)
        return;
    m_onlyChanges = only;
    Q_EMIT onlyChangesChanged();
    if (state())
        sync();
}

QString GitHubStatusViewModel::presetName() const
{
    const PresetPreview *current = preview();
    return current ? current->presetName : QString();
}

bool GitHubStatusViewModel::isReading() const
{
    const PresetPreview *current = preview();
    return current && current->reading;
}

QString GitHubStatusViewModel::summaryText(const PreviewCounts &counts)
{
    return UploadViewModel::repositoryCountText(counts.repositories) + u" · "_s + QString::number(counts.willCreate)
            + u" se crearán · "_s + QString::number(counts.willUpdate) + u" se actualizarán · "_s
            + QString::number(counts.changedOutside) + u" cambiados fuera de Talvora · "_s
            + QString::number(counts.errors) + u" con errores"_s
            + (counts.settingLines > 0 ? u" · "_s + settingsChangeText(counts.settingsToChange) : QString());
}

QString GitHubStatusViewModel::settingsChangeText(int changes)
{
    return changes == 1 ? u"1 ajuste cambiará"_s : QString::number(changes) + u" ajustes cambiarán"_s;
}

QString GitHubStatusViewModel::summaryText() const
{
    return preview() ? summaryText(m_counts) : QString();
}

QString GitHubStatusViewModel::securitySummaryText(const PreviewCounts &counts, bool token, bool alerts)
{
    QStringList parts;
    if (token) {
        parts.append(UploadViewModel::repositoryCountText(counts.writeToken)
                     + (counts.writeToken == 1 ? u" da"_s : u" dan"_s)
                     + u" permiso de escritura al token de los flujos"_s);
    }
    if (alerts)
        parts.append(UploadViewModel::repositoryCountText(counts.withoutDependabotAlerts)
                     + u" sin alertas de Dependabot"_s);
    return parts.isEmpty() ? QString() : u"Seguridad: "_s + parts.join(u" · "_s);
}

QString GitHubStatusViewModel::securitySummaryText() const
{
    return preview() ? securitySummaryText(m_counts, m_readsToken, m_readsAlerts) : QString();
}

QString GitHubStatusViewModel::progressText() const
{
    const PresetPreview *current = preview();
    if (!current || !current->reading)
        return {};
    return u"Leyendo… "_s + QString::number(m_done) + u" de "_s + QString::number(current->repositories.size());
}

bool GitHubStatusViewModel::showNoChanges() const
{
    const PresetPreview *current = preview();
    return current && !current->reading && m_onlyChanges && m_rows.rowCount() == 0;
}

QString GitHubStatusViewModel::pauseText() const
{
    if (!state() || !isReading())
        return {};
    const std::optional<QDateTime> &resumesAt = state()->previewEngine().resumesAt();
    if (!resumesAt)
        return {};
    return UploadViewModel::pauseText(
            std::chrono::milliseconds(std::max<qint64>(0, services()->clock().now().msecsTo(*resumesAt))));
}

bool GitHubStatusViewModel::isChange(const PreviewLine &line)
{
    return line.state != State::unchanged && line.state != State::notInPreset && line.state != State::alwaysOn
            && line.state != State::unavailable;
}

QString GitHubStatusViewModel::lineText(const PreviewLine &line, const QDateTime &now)
{
    const QString when = line.updatedAt ? relativeTimeText(*line.updatedAt, now) : QString();
    if (line.kind == Kind::organizationPrecedence)
        return line.current;
    if (line.kind == Kind::organizationSecret && line.state == State::willCreate)
        return u"Se creará · "_s + line.wanted;
    if (line.kind == Kind::organizationVariable) {
        if (line.state == State::willCreate)
            return u"Se creará · "_s + line.wantedAccess;
        const QString value = line.current == line.wanted ? u"Sin cambios"_s : line.current + u" → "_s + line.wanted;
        const QString access =
                line.currentAccess.isEmpty() ? line.wantedAccess : line.currentAccess + u" → "_s + line.wantedAccess;
        return value + u" · "_s + access;
    }
    switch (line.state) {
    case State::willCreate: return u"Se creará"_s;
    case State::willUpdate: return when.isEmpty() ? u"Se actualizará"_s : u"Se actualizará · cambiado "_s + when;
    case State::changedOutside: return u"Cambiado fuera de Talvora "_s + when;
    case State::notInPreset:
        return line.kind == Kind::environment ? u"No está en el preset · no se toca"_s : u"No está en el preset"_s;
    case State::unchanged:
        return line.kind == Kind::variable || line.kind == Kind::environment || line.kind == Kind::securitySetting
                ? u"Sin cambios"_s
                : u"sin cambios"_s;
    case State::willChange: return line.current + u" → "_s + line.wanted;
    case State::alwaysOn: return alwaysOnText;
    case State::unavailable:
        return line.reason.isEmpty() ? unavailableLineText : unavailableLineText + u" · "_s + line.reason;
    case State::unreadable: return u"No se pudo leer · "_s + line.reason;
    }
    return {};
}

QList<GitHubStatusRow> GitHubStatusViewModel::panelRows(const RepositoryPreview &repository, bool onlyChanges,
                                                        const QDateTime &now, const QSet<QString> &selected)
{
    using RowKind = GitHubStatusRow::Kind;
    const int status = repository.status == RepositoryPreview::Status::pending ? Pending
            : repository.status == RepositoryPreview::Status::reading          ? Reading
                                                                               : Done;
    const QString error = repository.error.value_or(QString());
    const QString notice = repository.notice.value_or(QString());
    const bool failed = !error.isEmpty();
    const auto row = [&](RowKind kind, QString text = {}, QVariantMap line = {}) {
        return GitHubStatusRow{kind, repository.repository, status, failed, std::move(text), std::move(line)};
    };

    QList<GitHubStatusRow> rows{row(RowKind::repository)};
    rows[0].first = rows[0].last = true;
    if (status != Done)
        rows.append(row(RowKind::state, status == Reading ? u"Leyendo…"_s : u"Pendiente"_s));
    if (failed)
        rows.append(row(RowKind::error, error));
    if (!notice.isEmpty())
        rows.append(row(RowKind::notice, notice));
    std::optional<Kind> group;
    bool anyChange = false;
    for (const PreviewLine &line : repository.lines) {
        const bool change = isChange(line);
        anyChange = anyChange || change;
        if (onlyChanges && !change)
            continue;
        const bool firstInGroup = group != line.kind;
        group = line.kind;
        rows.append(row(RowKind::line, {},
                        QVariantMap{
                                {u"name"_s, line.name},
                                {u"text"_s, lineText(line, now)},
                                {u"symbol"_s, symbolOf(line.state)},
                                {u"colorRole"_s, colorRoleOf(line.state)},
                                {u"group"_s, groupName(line.kind)},
                                {u"firstInGroup"_s, firstInGroup},
                                {u"selectable"_s, removalKind(line).has_value()},
                                {u"selected"_s, removalKind(line).has_value() && selected.contains(selectionKey(line))},
                                {u"key"_s, selectionKey(line)},
                        }));
    }
    // Repositories not read yet stay, so the filter never hides progress.
    if (onlyChanges && status == Done && !anyChange && !failed && notice.isEmpty())
        return {};
    if (rows.size() > 1) {
        rows[1].first = true;
        rows.last().last = true;
    }
    return rows;
}

QList<GitHubStatusRowsModel::Panel> GitHubStatusViewModel::panelsOf(const PresetPreview &preview, bool onlyChanges,
                                                                    const QDateTime &now, const QSet<QString> &selected)
{
    QList<GitHubStatusRowsModel::Panel> panels;
    panels.reserve(preview.repositories.size());
    for (const RepositoryPreview &repository : preview.repositories)
        panels.append({repository.repository, panelRows(repository, onlyChanges, now, selected)});
    return panels;
}

} // namespace talvora
