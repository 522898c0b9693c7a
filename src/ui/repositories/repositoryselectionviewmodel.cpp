/*
 * Turns one preset's repository list into selectable rows, with AppState holding the list itself.
 * An edit builds a new list from m_selection and hands it to writeSelection, which changes no
 * member here. The preset signals then lead through rereadPreset to readSelection, which refreshes
 * the cached list, its folded names, the manual rows and the bindings. Names are compared by their
 * fold throughout, while the spelling first stored is the one kept.
 */
#include "repositoryselectionviewmodel.h"

#include <QVariantMap>

namespace talvora {

// ---------------------------------------------------------------------------
// ManualAdditionsModel

void ManualAdditionsModel::setNames(const QStringList &names)
{
    syncRows(m_names, names, [](const QString &name) { return name; });
}

int ManualAdditionsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_names.size());
}

QVariant ManualAdditionsModel::data(const QModelIndex &index, int role) const
{
    // Must come before the lookup: m_names is indexed directly, so a stale or foreign index may
    // not reach it.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QString &fullName = m_names[index.row()];
    using Role = RepositoryResultsModel::Role;
    switch (role) {
    case Qt::DisplayRole:
    case Role::FullNameRole: return fullName;
    case Role::NameRole: return splitFullName(fullName).name;
    case Role::OwnerRole: return splitFullName(fullName).owner;
    case Role::IsPrivateRole: return false;
    case Role::SelectedRole: return true;
    default: return {};
    }
}

QHash<int, QByteArray> ManualAdditionsModel::roleNames() const
{
    using Role = RepositoryResultsModel::Role;
    return {{Role::FullNameRole, "fullName"},
            {Role::NameRole, "name"},
            {Role::OwnerRole, "owner"},
            {Role::IsPrivateRole, "isPrivate"},
            {Role::SelectedRole, "selected"}};
}

// ---------------------------------------------------------------------------
// RepositorySelectionViewModel

RepositorySelectionViewModel::RepositorySelectionViewModel(QObject *parent) : RepositoryCatalogueViewModel(parent)
{
    // The append order is the display order: manual names stand above the catalogue results.
    m_rows.appendModel(&m_manualRows, QStringLiteral("manual"));
    m_rows.appendModel(results(), QStringLiteral("repository"));
}

void RepositorySelectionViewModel::attach()
{
    RepositoryCatalogueViewModel::attach();
    // Only its own preset: an edit of another one changes nothing here.
    connect(state(), &AppState::presetChanged, this, &RepositorySelectionViewModel::rereadPreset);
    connect(state(), &AppState::presetRemoved, this, &RepositorySelectionViewModel::rereadPreset);
    // Reads what a preset id set before attaching could not, since readSelection does nothing
    // without a state.
    readSelection(true);
}

QString RepositorySelectionViewModel::presetId() const
{
    return m_presetId ? uuidText(*m_presetId) : QString();
}

void RepositorySelectionViewModel::setPresetId(const QString &id)
{
    const std::optional<QUuid> uuid = uuidFromText(id);
    if (uuid == m_presetId)
        return;
    m_presetId = uuid;
    Q_EMIT presetIdChanged();
    // Passes true so that title, exists and the rows are announced for the new preset even when
    // both presets hold the same list.
    readSelection(true);
}

bool RepositorySelectionViewModel::exists() const
{
    return state() && m_presetId && state()->hasPreset(*m_presetId);
}

void RepositorySelectionViewModel::rereadPreset(const QUuid &id)
{
    if (id == m_presetId)
        readSelection(false);
}

// With `initial` set, an unchanged list still runs through every update and gives no haptic.
// Otherwise an equal list ends the call early, so signals about other edits to the preset cost
// nothing here.
void RepositorySelectionViewModel::readSelection(bool initial)
{
    if (!state())
        return;
    const QStringList current = m_presetId ? state()->preset(*m_presetId).repositories : QStringList();
    if (current == m_selection && !initial)
        return;
    const bool changed = current != m_selection;
    m_selection = current;
    m_foldedSelection.clear();
    for (const QString &name : m_selection)
        m_foldedSelection.insert(foldCase(name, locale()));
    // Has to precede notifyDerived, because hasOtherRows answers from m_manualAdditions.
    updateManualAdditions();
    results()->setSelection(m_foldedSelection);
    // Feedback for the user's changes, not for the list the screen opens with.
    if (changed && !initial)
        services()->haptics().selectionChanged();
    Q_EMIT selectionChanged();
    notifyDerived();
}

void RepositorySelectionViewModel::catalogueReplaced()
{
    updateManualAdditions();
}

// Runs when either side changes, the selection or the catalogue. With ‹ada/x› and ‹bo/y› selected
// and ‹Ada/X› in the catalogue, only ‹bo/y› is an addition; once a new catalogue lists it too, the
// manual rows become empty.
void RepositorySelectionViewModel::updateManualAdditions()
{
    QStringList additions;
    for (const QString &name : m_selection) {
        if (!foldedCatalogue().contains(foldCase(name, locale())))
            additions.append(name);
    }
    if (additions == m_manualAdditions)
        return;
    m_manualAdditions = additions;
    m_manualRows.setNames(m_manualAdditions);
    Q_EMIT manualAdditionsChanged();
}

void RepositorySelectionViewModel::writeSelection(const QStringList &selection)
{
    if (!state() || !m_presetId)
        return;
    // Edits a copy of the whole preset, so its other fields go back unchanged.
    SecretSet preset = state()->preset(*m_presetId);
    preset.repositories = selection;
    // Dropped by AppState when the preset is gone; the change comes back
    // through rereadPreset otherwise.
    state()->setPreset(*m_presetId, preset);
}

QString RepositorySelectionViewModel::title() const
{
    if (m_selection.isEmpty())
        return QStringLiteral("Repositorios");
    return QString::number(m_selection.size()) + QStringLiteral(" seleccionados");
}

QString RepositorySelectionViewModel::selectAllTitle() const
{
    return query().isEmpty() ? QStringLiteral("Seleccionar todos") : QStringLiteral("Seleccionar resultados");
}

QString RepositorySelectionViewModel::candidateTitle() const
{
    const std::optional<QString> candidate = manualCandidate();
    return candidate ? QStringLiteral("Añadir «") + *candidate + QStringLiteral("»") : QString();
}

QString RepositorySelectionViewModel::candidateFooter() const
{
    return QStringLiteral("El repositorio no está en la lista, pero puedes añadirlo si el token tiene acceso.");
}

void RepositorySelectionViewModel::toggleSelection(const QString &name)
{
    // Taken before the write, because a name that is already selected is no longer offered as a
    // candidate.
    const std::optional<QString> offered = manualCandidate();
    const QString folded = foldCase(name, locale());
    QStringList next = m_selection;
    // Removes every spelling of the name: with ‹Ada/x›, ‹bo/y› and ‹ada/X› selected, toggling
    // ‹ada/x› leaves ‹bo/y›. A count of zero means the name was not selected and is to be added.
    const qsizetype removed =
            next.removeIf([&](const QString &selected) { return foldCase(selected, locale()) == folded; });
    if (removed > 0) {
        writeSelection(next);
        return;
    }
    next.append(name);
    writeSelection(next);
    // Ticking an ordinary result keeps the search; it is emptied only when the added name is
    // exactly the candidate that was offered.
    if (offered && *offered == name)
        setQuery(QString());
}

void RepositorySelectionViewModel::selectAllResults()
{
    // Grows with each append, so results that differ only in case are added once. With ‹ada/x›
    // selected and the results ‹Ada/X› and ‹bo/y›, the new list is ‹ada/x›, ‹bo/y›.
    QSet<QString> present = m_foldedSelection;
    QStringList next = m_selection;
    for (const Repository &repository : filteredRepositories()) {
        const QString folded = foldCase(repository.fullName, locale());
        if (!present.contains(folded)) {
            present.insert(folded);
            next.append(repository.fullName);
        }
    }
    writeSelection(next);
}

void RepositorySelectionViewModel::clearSelection()
{
    writeSelection({});
}

} // namespace talvora
