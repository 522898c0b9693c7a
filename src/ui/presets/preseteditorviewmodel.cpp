/*
 * Backs the editor of one preset: it keeps a read copy in m_preset and derives rows, texts and
 * flags from it. Edits do not touch that copy; they go through changePreset() to AppState, whose
 * signals lead back to refresh(), which recomputes the problems and updates the rows and sections.
 * The sections, built once in the constructor, contribute to the form, the confirmation and the
 * import sheet. attach() needs the state and the engine in place. Applying runs from
 * requestApply() through the confirmation to confirmApply(), which hands the approved removals to
 * the engine before starting the run.
 */
#include "preseteditorviewmodel.h"

#include "ui/components/relativetime.h"
#include "ui/presets/importenvviewmodel.h"
#include "ui/presets/presetlistviewmodel.h"
#include "ui/presets/sections/pickeroptions.h"
#include "ui/presets/sections/presetsectionregistry.h"

#include "model/secretnames.h"

#include <algorithm>

namespace talvora {

// ---------------------------------------------------------------------------
// Rows

void RepositoryRowsModel::setRepositories(const QStringList &names, const QHash<QString, bool> &privateByName)
{
    QList<Row> rows;
    rows.reserve(names.size());
    for (const QString &name : names) {
        // The keys of privateByName are case-folded, so the name is folded for the lookup too. A
        // repository missing from the catalogue counts as not private and gets the arrow.
        const bool isPrivate = privateByName.value(name.toCaseFolded(), false);
        rows.append({name, isPrivate ? QStringLiteral("lock") : QStringLiteral("arrow.turn.down.right")});
    }
    syncRows(m_rows, rows, [](const Row &row) { return row.fullName; });
}

int RepositoryRowsModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RepositoryRowsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case FullNameRole: return row.fullName;
    case SymbolRole: return row.symbol;
    default: return {};
    }
}

QHash<int, QByteArray> RepositoryRowsModel::roleNames() const
{
    return {{FullNameRole, "fullName"}, {SymbolRole, "symbol"}};
}

// ---------------------------------------------------------------------------
// PresetEditorViewModel

PresetEditorViewModel::PresetEditorViewModel(QObject *parent) : ViewModel(parent)
{
    // "Último envío hace …" moves on even when nothing else changes.
    m_clockTimer.setInterval(30'000);
    // The timer is only wired here; attach() starts it, so an editor that is not attached does not
    // tick.
    connect(&m_clockTimer, &QTimer::timeout, this, &PresetEditorViewModel::statusChanged);
    // The quota sentence follows the quota while the confirmation is open.
    connect(this, &PresetEditorViewModel::presetChanged, this, &PresetEditorViewModel::confirmMessageChanged);
    // Whether a preview still counts as recent depends on the time, so the message can change with
    // no other signal.
    connect(&m_clockTimer, &QTimer::timeout, this, &PresetEditorViewModel::confirmMessageChanged);

    // The factories' order becomes the order of m_sections, and with it the order of form parts
    // and confirmation sentences, and which section's button text wins.
    for (const PresetSectionFactory &make : presetSectionFactories()) {
        PresetSection *section = make(*this, this);
        m_sections.append(section);
        connect(section, &PresetSection::confirmationChanged, this, &PresetEditorViewModel::confirmMessageChanged);
    }

    // The form's list runs from the repositories to the last section part
    // that is a list; what follows sits under it, always built.
    m_formRows.appendModel(&m_repositoryRows, QStringLiteral("repository"));
    m_listKinds.insert(QStringLiteral("repository"));
    m_formRows.appendRow(QStringLiteral("destination"));
    QList<std::pair<PresetSection *, PresetSection::FormPart>> parts;
    for (PresetSection *section : std::as_const(m_sections)) {
        if (section->placement() != PresetSection::Placement::form)
            continue;
        for (const PresetSection::FormPart &part : section->formParts())
            parts.append({section, part});
    }
    // listEnd is one past the last part that has a model. With the parts row, model, row, model,
    // row it ends at 4: the first four go into the list, plain rows among them, and the fifth
    // becomes a footer part. Without a model it stays 0 and all form parts go to the footer.
    qsizetype listEnd = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts[i].second.model)
            listEnd = i + 1;
    }
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const auto &[section, part] = parts[i];
        // The kind joins section key and part name with a dot. sectionOfRow() and partOfRow()
        // split it at the first dot, so a section key must not contain one, while a part name may.
        const QString kind = section->key() + u'.' + part.name;
        if (i >= listEnd)
            m_footerParts.append(QVariantMap{{QStringLiteral("section"), QVariant::fromValue<QObject *>(section)},
                                             {QStringLiteral("part"), part.name}});
        else if (part.model) {
            m_formRows.appendModel(part.model, kind);
            m_listKinds.insert(kind);
        } else
            m_formRows.appendRow(kind);
    }
}

void PresetEditorViewModel::attach()
{
    AppState *s = state();
    // Its own preset only: typing in another editor re-reads nothing here.
    for (const auto signal : {&AppState::presetAdded, &AppState::presetChanged, &AppState::presetRemoved}) {
        // The identifier is compared when the signal arrives, not when it is connected, so the
        // connection stays right after setPresetId() switches to another preset.
        connect(s, signal, this, [this](const QUuid &id) {
            if (id == m_id)
                refresh();
        });
    }
    connect(s, &AppState::repositoriesChanged, this, &PresetEditorViewModel::refreshCatalogue);
    connect(engine(), &UploadEngine::isUploadingChanged, this, &PresetEditorViewModel::refresh);
    connect(s, &AppState::apiQuotaChanged, this, &PresetEditorViewModel::confirmMessageChanged);
    connect(&s->previewEngine(), &PreviewEngine::previewChanged, this, &PresetEditorViewModel::confirmMessageChanged);
    m_clockTimer.start();
    // The catalogue comes first, because refresh() builds the repository rows from
    // m_privateByName.
    refreshCatalogue();
    refresh(); // the identifier may have come first
}

QString PresetEditorViewModel::presetId() const
{
    return m_id.isNull() ? QString() : uuidText(m_id);
}

void PresetEditorViewModel::setPresetId(const QString &id)
{
    // Text that is not a valid identifier becomes the null one, for which exists() is false and
    // edits are ignored.
    setPresetId(uuidFromText(id).value_or(QUuid()));
}

void PresetEditorViewModel::setPresetId(const QUuid &id)
{
    if (m_id == id)
        return;
    m_id = id;
    Q_EMIT presetIdChanged();
    refresh();
}

void PresetEditorViewModel::refreshCatalogue()
{
    m_privateByName.clear();
    if (AppState *s = state()) {
        for (const Repository &repository : s->repositories()) {
            // Indexing creates a missing entry as false, and the flag can then only turn true. If
            // the catalogue held "Org/App" as public and "org/app" as private, both would share
            // the key "org/app" and the result would be private, whichever came first.
            bool &isPrivate = m_privateByName[repository.fullName.toCaseFolded()];
            isPrivate = isPrivate || repository.isPrivate;
        }
    }
    // The rows carry the lock symbol, so they are rebuilt although the preset's own list of names
    // is the same.
    m_repositoryRows.setRepositories(m_preset.repositories, m_privateByName);
}

void PresetEditorViewModel::refresh()
{
    // An identifier may be set before there is a state; an empty SecretSet stands in until
    // attach() reads again.
    m_preset = state() ? state()->preset(m_id) : SecretSet{};
    m_problems = problems(m_preset);
    // A preset without problems is readable at once; otherwise readProblems() decides whether
    // those found also stand in the way of reading GitHub.
    m_readable = m_problems.isEmpty() || readProblems(m_preset).isEmpty();
    m_repositoryRows.setRepositories(m_preset.repositories, m_privateByName);
    // Each section signals only when its own part changed.
    for (PresetSection *section : std::as_const(m_sections))
        section->presetRead(m_preset);
    Q_EMIT presetChanged();
    Q_EMIT confirmMessageChanged();
    Q_EMIT statusChanged();
    // canApply() reads m_problems, so it is asked after they are recomputed. The last answer is
    // kept in m_canApply to signal only when it flips, whereas the signals above go out on each
    // refresh.
    const bool can = canApply();
    if (can != m_canApply) {
        m_canApply = can;
        Q_EMIT canApplyChanged();
    }
}

SecretSet PresetEditorViewModel::preset() const
{
    return m_preset;
}

bool PresetEditorViewModel::exists() const
{
    return state() && !m_id.isNull() && state()->hasPreset(m_id);
}

void PresetEditorViewModel::changePreset(const std::function<void(SecretSet &)> &change)
{
    // An edit that arrives after the preset was deleted is dropped, so it cannot write to an
    // identifier that is gone.
    if (!exists())
        return;
    // Starts from the state's current preset rather than m_preset, so the change is laid over the
    // latest content. The whole preset is then written back, and m_preset follows through
    // refresh().
    SecretSet next = state()->preset(m_id);
    change(next);
    state()->setPreset(m_id, next);
}

std::optional<GitHubClient> PresetEditorViewModel::makeClient() const
{
    return ViewModel::makeClient();
}

QList<Repository> PresetEditorViewModel::repositoryCatalogue() const
{
    return state() ? state()->repositories() : QList<Repository>();
}

QVariantList PresetEditorViewModel::sections() const
{
    QVariantList list;
    for (PresetSection *section : m_sections)
        list.append(QVariant::fromValue<QObject *>(section));
    return list;
}

QVariantList PresetEditorViewModel::destinationParts() const
{
    QVariantList list;
    for (PresetSection *section : m_sections) {
        if (section->placement() != PresetSection::Placement::destination)
            continue;
        for (const PresetSection::FormPart &part : section->formParts())
            list.append(QVariantMap{{QStringLiteral("section"), QVariant::fromValue<QObject *>(section)},
                                    {QStringLiteral("part"), part.name}});
    }
    return list;
}

PresetSection *PresetEditorViewModel::section(const QString &key) const
{
    for (PresetSection *section : m_sections) {
        if (section->key() == key)
            return section;
    }
    return nullptr;
}

PresetSection *PresetEditorViewModel::sectionOfRow(const QString &kind) const
{
    // The kinds "repository" and "destination" have no dot and belong to no section, hence the
    // null result. For "a.b.c" the section key is "a" and the part is "b.c".
    const qsizetype dot = kind.indexOf(u'.');
    return dot < 0 ? nullptr : section(kind.left(dot));
}

QString PresetEditorViewModel::partOfRow(const QString &kind) const
{
    const qsizetype dot = kind.indexOf(u'.');
    return dot < 0 ? QString() : kind.mid(dot + 1);
}

QString PresetEditorViewModel::title() const
{
    return SetRowsModel::title(m_preset);
}

void PresetEditorViewModel::setName(const QString &name)
{
    changePreset([&](SecretSet &set) { set.name = name; });
}

QString PresetEditorViewModel::repositoriesValue() const
{
    return m_preset.repositories.isEmpty() ? QStringLiteral("Ninguno") : QString::number(m_preset.repositories.size());
}

QVariantList PresetEditorViewModel::targetOptions()
{
    QVariantList options;
    for (const SecretTarget target : allSecretTargets)
        options.append(pickerOption(targetName(target), SetRowsModel::badgeSymbol(target)));
    return options;
}

int PresetEditorViewModel::target() const
{
    // The index is the position in allSecretTargets, the same order in which targetOptions() lists
    // the choices and setTarget() reads them back. Reordering the array moves all three together.
    const auto found = std::find(allSecretTargets.cbegin(), allSecretTargets.cend(), m_preset.target);
    return int(found - allSecretTargets.cbegin());
}

void PresetEditorViewModel::setTarget(int index)
{
    // An index outside the options, such as -1 for no selection, leaves the preset as it is.
    if (index < 0 || index >= int(allSecretTargets.size()))
        return;
    changePreset([&](SecretSet &set) { set.target = allSecretTargets[size_t(index)]; });
}

bool PresetEditorViewModel::isEnvironment() const
{
    return m_preset.target == SecretTarget::environment;
}

void PresetEditorViewModel::setEnvironment(const QString &environment)
{
    changePreset([&](SecretSet &set) { set.environment = environment; });
}

QString PresetEditorViewModel::destinationFooter() const
{
    const bool isOrganization = m_preset.target == SecretTarget::organization;
    // The restricted case has to be tested before the general organization case, which would
    // otherwise catch it and hide the warning about lost access.
    if (isOrganization && m_preset.organization && m_preset.organization->onlyPresetRepositories)
        return QStringLiteral("Los secretos se guardan una vez en la organización, visibles solo para los repositorios "
                              "del preset: los demás repositorios que tenían acceso lo pierden, y la confirmación los "
                              "nombra antes. No tiene efecto en un secreto visible para todos los repositorios o para "
                              "los privados: su visibilidad se mantiene.");
    if (isOrganization)
        return QStringLiteral("Los secretos se guardan una vez en la organización, visibles para los repositorios del "
                              "preset. Su visibilidad y los repositorios que ya tenían acceso se mantienen.");
    return isEnvironment() ? QStringLiteral("Si el entorno no existe en algún repositorio, se creará al enviar.")
                           : QStringLiteral("Los secretos se envían a todos los repositorios seleccionados.");
}

PresetEditorViewModel::StatusKind PresetEditorViewModel::statusKind() const
{
    // Problems outrank the last run, so a preset sent before but now incomplete shows its
    // problems. statusText() tests in the same order; the two must agree.
    if (!m_problems.isEmpty())
        return Problems;
    return m_preset.lastSentAt ? LastSent : NoStatus;
}

QString PresetEditorViewModel::statusText() const
{
    const QStringList &list = m_problems;
    if (!list.isEmpty()) {
        QString text = list.first();
        // Only the first problem is spelled out: with three, its text is followed by " (+2)".
        // problemsMessage() lists them all.
        if (list.size() > 1)
            text += QStringLiteral(" (+%1)").arg(list.size() - 1);
        return text;
    }
    if (m_preset.lastSentAt) {
        const QDateTime now = services() ? services()->clock().now() : QDateTime::currentDateTimeUtc();
        return QStringLiteral("Último envío ") + relativeTimeText(*m_preset.lastSentAt, now);
    }
    return {};
}

QString PresetEditorViewModel::applyTitle() const
{
    const qsizetype count = m_preset.repositories.size();
    // Zero and one repository share the plain title, so the number appears from 2 on.
    return count < 2 ? QStringLiteral("Aplicar preset") : QStringLiteral("Aplicar a %1 repositorios").arg(count);
}

bool PresetEditorViewModel::canApply() const
{
    // exists() comes first because it also checks that there is a state; the engine is not touched
    // without one.
    return exists() && m_problems.isEmpty() && !engine()->isUploading();
}

void PresetEditorViewModel::setConfirmSend(bool shown)
{
    if (m_confirmSend == shown)
        return;
    m_confirmSend = shown;
    if (shown) {
        // Sections hear of the opening before confirmSendChanged, so a listener reading the
        // message or the pending text finds what they prepared. Closing does not tell them.
        for (PresetSection *section : std::as_const(m_sections))
            section->confirmationOpened();
    }
    Q_EMIT confirmSendChanged();
    if (shown)
        Q_EMIT confirmMessageChanged(); // a preview may have grown stale meanwhile
}

QString PresetEditorViewModel::confirmTitle() const
{
    // A single repository is named in full; any other number, zero included, is shown as a count.
    const QString where = m_preset.repositories.size() == 1
            ? m_preset.repositories.first()
            : QString::number(m_preset.repositories.size()) + QStringLiteral(" repositorios");
    return QStringLiteral("¿Aplicar «") + SetRowsModel::title(m_preset) + QStringLiteral("» a ") + where
            + QStringLiteral("?");
}

// "Se crearán 2 secretos y se actualizará 1.", in the singular where a count is one.
static QString createdUpdatedText(int created, int updated, const QString &one, const QString &many)
{
    // Each count picks its own singular or plural, and zero takes the plural: 1 and 0 give " Se
    // creará 1 secreto y se actualizarán 0." The leading space lets the sentence be appended to
    // the message as it is.
    return (created == 1 ? QStringLiteral(" Se creará 1 ") + one
                         : QStringLiteral(" Se crearán ") + QString::number(created) + u' ' + many)
            + (updated == 1 ? QStringLiteral(" y se actualizará 1.")
                            : QStringLiteral(" y se actualizarán ") + QString::number(updated) + u'.');
}

QString PresetEditorViewModel::confirmMessage() const
{
    QString message = QStringLiteral("Se aplicará: ") + summary(m_preset) + QStringLiteral(".");
    // A recent read of this very preset says what will happen instead of what may.
    const std::optional<PreviewCounts> counts =
            state() ? state()->previewEngine().confirmationCounts(m_preset) : std::nullopt;
    // With counts the secrets get exact numbers; without them, a general warning about
    // overwriting. Variables and settings have no such fallback and are left out when there are no
    // counts.
    if (!m_preset.secrets.isEmpty() && counts) {
        message += createdUpdatedText(counts->willCreate, counts->willUpdate, QStringLiteral("secreto"),
                                      QStringLiteral("secretos"));
    } else if (!m_preset.secrets.isEmpty()) {
        message += QStringLiteral(" Los secretos que ya existan con el mismo nombre se sobrescribirán.");
    }
    if (!appliedVariables(m_preset).isEmpty() && counts) {
        message += createdUpdatedText(counts->variablesToCreate, counts->variablesToChange, QStringLiteral("variable"),
                                      QStringLiteral("variables"));
    }
    // Settings, Pages, environments and switches read against GitHub: how many would change.
    if (counts && counts->settingLines > 0) {
        message += counts->settingsToChange == 0 ? QStringLiteral(" Ningún ajuste cambiará.")
                : counts->settingsToChange == 1  ? QStringLiteral(" Cambiará 1 ajuste.")
                                                 : QStringLiteral(" Cambiarán ")
                        + QString::number(counts->settingsToChange) + QStringLiteral(" ajustes.");
    }
    for (const PresetSection *section : m_sections) {
        if (const QString text = section->confirmationText(); !text.isEmpty())
            message += u' ' + text;
    }
    // Warns before a run that the remaining API quota would not cover.
    if (state()) {
        if (const QString notice = engine()->quotaNotice(state()->preset(m_preset.id), state()->apiQuota());
            !notice.isEmpty())
            message += u' ' + notice;
    }
    return message;
}

void PresetEditorViewModel::setShowProblems(bool shown)
{
    if (m_showProblems == shown)
        return;
    m_showProblems = shown;
    Q_EMIT showProblemsChanged();
}

QString PresetEditorViewModel::problemsMessage() const
{
    QStringList lines;
    for (const QString &problem : m_problems)
        lines.append(QStringLiteral("• ") + problem);
    return lines.join(QLatin1Char('\n'));
}

void PresetEditorViewModel::setShowImport(bool shown)
{
    if (m_showImport == shown)
        return;
    m_showImport = shown;
    Q_EMIT showImportChanged();
}

QString PresetEditorViewModel::confirmActionText() const
{
    // The button has room for one text, so the first section that offers one wins; the message
    // above it collects the sentences of all sections.
    for (const PresetSection *section : m_sections) {
        if (const QString text = section->confirmationActionText(); !text.isEmpty())
            return text;
    }
    return QStringLiteral("Aplicar");
}

QString PresetEditorViewModel::confirmPendingText() const
{
    for (const PresetSection *section : m_sections) {
        if (const QString text = section->confirmationPendingText(); !text.isEmpty())
            return text;
    }
    return {};
}

void PresetEditorViewModel::removeRepository(const QString &fullName)
{
    // The comparison is exact, including case, so the name must be spelled as the preset stores
    // it; the rows hand out that same spelling.
    changePreset([&](SecretSet &set) { set.repositories.removeAll(fullName); });
}

void PresetEditorViewModel::duplicate()
{
    if (exists())
        state()->duplicateSet(m_id);
}

void PresetEditorViewModel::openRepositories()
{
    if (!exists())
        return;
    // The route is appended to a copy of the current path, so going back returns to where the user
    // was, and setPath() sees a real difference to signal.
    QList<Route> path = navigation()->path();
    path.append(Route::repositories(m_id));
    navigation()->setPath(path);
}

bool PresetEditorViewModel::canCheckOnGitHub() const
{
    // Only what could be applied is read; a missing value does not keep it from being read.
    return exists() && m_readable;
}

void PresetEditorViewModel::checkOnGitHub()
{
    // The action checks again for itself, because the preset may have changed since the screen
    // last read whether it is allowed.
    if (!canCheckOnGitHub())
        return;
    QList<Route> path = navigation()->path();
    path.append(Route::githubStatus(m_id));
    navigation()->setPath(path);
}

void PresetEditorViewModel::openHistory()
{
    if (!exists())
        return;
    QList<Route> path = navigation()->path();
    path.append(Route::history(m_id));
    navigation()->setPath(path);
}

void PresetEditorViewModel::requestApply()
{
    if (canApply())
        setConfirmSend(true);
}

void PresetEditorViewModel::confirmApply()
{
    // Exact mode: nobody may be dropped before the confirmation named them.
    if (!confirmPendingText().isEmpty())
        return;
    setConfirmSend(false);
    // The preset may have been deleted or gained a problem, or another run may have begun, while
    // the confirmation was open; it then closes without sending anything.
    if (!canApply())
        return;
    // Exact mode drops only the repositories this confirmation named; after a
    // failed check, nobody ("Aplicar sin quitar nada").
    ApprovedRemovals approved;
    // The sections fill one shared object, which starts out empty: if none adds to it, no removal
    // is approved.
    for (const PresetSection *section : std::as_const(m_sections))
        section->collectApprovals(approved);
    // The approvals must reach the engine before start(), as start() itself is given only the
    // preset's identifier.
    engine()->approveRemovals(m_id, approved);
    if (canApply())
        engine()->start(m_id); // runs on by itself; the progress sheet follows the state
}

void PresetEditorViewModel::prepareImport(ImportEnvViewModel *importer)
{
    if (!importer)
        return;
    // The importer keeps a single import callback, so if two sections set it, the later one in
    // m_sections replaces the earlier.
    for (PresetSection *section : std::as_const(m_sections))
        section->prepareImport(importer);
}

} // namespace talvora
