/*
 * Turns the repositories held by AppState into a searchable list model and derives the header,
 * footer, overlay and typed-name offer around it. Search and selection compare text folded by
 * foldCase(), so both sides must use the same locale. A new catalogue is diffed by full name,
 * while a new query removes and inserts runs of rows by their catalogue positions. After attach()
 * connects the state, followCatalogue() and setQuery() first update the results and then call
 * notifyDerived(), so that listeners read matching values.
 */
#include "repositorycatalogue.h"

#include "model/blanks.h"

#include <qcoro/qcorotask.h>

namespace talvora {

QString foldCase(const QString &text, const QLocale &locale)
{
    // The locale's lower-casing knows the language's own pairs (Turkish
    // dotless i); folding afterwards evens out forms such as the final sigma.
    return locale.toLower(text).toCaseFolded();
}

RepositoryNameParts splitFullName(const QString &fullName)
{
    // Only the first slash that has text before it splits: ‹a/b/c› gives the owner ‹a› and the
    // name ‹b/c›. Text without a slash is all name.
    const qsizetype slash = fullName.indexOf(u'/');
    if (slash < 0)
        return {fullName, {}};
    const QString owner = fullName.left(slash);
    const QString rest = fullName.mid(slash + 1);
    // Each recursion works on a shorter text, so it ends; a lone slash comes back unchanged as the
    // name.
    if (owner.isEmpty()) {
        // An empty first piece is dropped, and the split happens at the next
        // slash instead: ‹/a/b› reads like ‹a/b›.
        return rest.isEmpty() ? RepositoryNameParts{fullName, {}} : splitFullName(rest);
    }
    // With nothing after the slash, as in ‹a/›, the piece before it is the name and there is no
    // owner.
    if (rest.isEmpty())
        return {owner, {}};
    return {rest, owner};
}

std::optional<QString> manualCandidate(const QString &trimmedQuery, const QSet<QString> &foldedCatalogue,
                                       const QSet<QString> &foldedSelection, const QLocale &locale)
{
    // Exactly two non-empty pieces are needed: ‹a/b› goes on, ‹a› and ‹a/b/c› give no candidate.
    if (trimmedQuery.split(u'/', Qt::SkipEmptyParts).size() != 2)
        return std::nullopt;
    // No repository name holds white space; any kind of it rules the text out.
    if (std::any_of(trimmedQuery.cbegin(), trimmedQuery.cend(), [](QChar c) { return c.isSpace(); }))
        return std::nullopt;
    // Folding serves the comparison only; the caller gets the text as typed. Both sets must have
    // been folded with this same locale.
    const QString folded = foldCase(trimmedQuery, locale);
    if (foldedSelection.contains(folded) || foldedCatalogue.contains(folded))
        return std::nullopt;
    return trimmedQuery;
}

// ---------------------------------------------------------------------------
// RepositoryResultsModel

RepositoryResultsModel::RepositoryResultsModel(QObject *parent) : SyncedListModel(parent)
{ }

void RepositoryResultsModel::setLocale(const QLocale &locale)
{
    m_locale = locale;
    // The stored folds depend on the locale, so the kept catalogue is run through again.
    setCatalogue(m_catalogue);
}

void RepositoryResultsModel::setCatalogue(const QList<Repository> &catalogue)
{
    const qsizetype before = m_rows.size();
    m_catalogue = catalogue;
    // m_folded has one entry per repository at the same index as m_catalogue, so the positions
    // found by matches() are valid in both. The set serves lookups of a whole name.
    m_folded.clear();
    m_folded.reserve(catalogue.size());
    m_foldedNames.clear();
    m_foldedNames.reserve(catalogue.size());
    for (const Repository &repository : catalogue) {
        m_folded.append(foldCase(repository.fullName, m_locale));
        m_foldedNames.insert(m_folded.constLast());
    }

    // A new catalogue is followed by row-diffing the full names; the
    // positions are then those of the new catalogue.
    QList<Row> wanted;
    for (qsizetype at : matches())
        wanted.append(row(at));
    syncRows(m_rows, wanted, [](const Row &r) { return r.repository.fullName; });
    // Rows are matched by name, and a kept name can sit elsewhere in the new catalogue: one new
    // repository in front moves it from 0 to 1. applyMatches() compares these positions, so each
    // one is set again.
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        m_rows[i].at = wanted.at(i).at;
    if (m_rows.size() != before)
        Q_EMIT countChanged();
}

void RepositoryResultsModel::setQuery(const QString &trimmedQuery)
{
    const QString folded = foldCase(trimmedQuery, m_locale);
    // Compared after folding, so a change of case alone leaves the rows as they are.
    if (folded == m_foldedQuery)
        return;
    m_foldedQuery = folded;
    const qsizetype before = m_rows.size();
    applyMatches(matches());
    if (m_rows.size() != before)
        Q_EMIT countChanged();
}

void RepositoryResultsModel::setSelection(const QSet<QString> &foldedSelection)
{
    if (foldedSelection == m_selection)
        return;
    // The former set is needed to tell which rows flipped.
    const QSet<QString> before = std::exchange(m_selection, foldedSelection);
    refreshSelectionRows(before);
}

// Returns catalogue positions in ascending order, which applyMatches() relies on. The query may
// occur anywhere in the full name, so an owner matches too, and an empty query matches everything.
QList<qsizetype> RepositoryResultsModel::matches() const
{
    QList<qsizetype> found;
    found.reserve(m_folded.size());
    for (qsizetype i = 0; i < m_folded.size(); ++i) {
        if (m_foldedQuery.isEmpty() || m_folded.at(i).contains(m_foldedQuery))
            found.append(i);
    }
    return found;
}

void RepositoryResultsModel::applyMatches(const QList<qsizetype> &next)
{
    // Both lists ascend through the same catalogue, so one merge walk finds
    // the runs that leave and the runs that come in.
    qsizetype row = 0;
    qsizetype j = 0;
    // With rows at positions 0, 2, 3 and the wanted 1, 2: 0 is removed, 1 is inserted before 2, 2
    // stays, and 3 is removed once the wanted list is used up.
    while (row < m_rows.size() || j < next.size()) {
        if (row < m_rows.size() && j < next.size() && m_rows.at(row).at == next.at(j)) {
            ++row;
            ++j;
            continue;
        }
        // A row that lies before the next wanted position, or is left when none is wanted, has to
        // go. The run grows while that holds, and row stays put afterwards because the later rows
        // move up.
        if (j == next.size() || (row < m_rows.size() && m_rows.at(row).at < next.at(j))) {
            qsizetype end = row + 1;
            while (end < m_rows.size() && (j == next.size() || m_rows.at(end).at < next.at(j)))
                ++end;
            beginRemoveRows({}, int(row), int(end - 1));
            m_rows.remove(row, end - row);
            endRemoveRows();
            continue;
        }
        // The mirror case: wanted positions that lie before the current row, or all that remain
        // when there are no more rows, come in together.
        qsizetype end = j + 1;
        while (end < next.size() && (row == m_rows.size() || next.at(end) < m_rows.at(row).at))
            ++end;
        QList<Row> incoming;
        incoming.reserve(end - j);
        for (qsizetype k = j; k < end; ++k)
            incoming.append(this->row(next.at(k)));
        // The last index is inclusive: three rows inserted at row 2 take 2 to 4.
        beginInsertRows({}, int(row), int(row + end - j - 1));
        // Opening the whole gap at once shifts the rows behind it a single time, instead of once
        // per incoming row.
        m_rows.insert(row, end - j, Row{});
        std::move(incoming.begin(), incoming.end(), m_rows.begin() + row);
        endInsertRows();
        row += end - j;
        j = end;
    }
}

void RepositoryResultsModel::refreshSelectionRows(const QSet<QString> &before)
{
    // One signal per run of rows whose selected state flipped.
    qsizetype first = -1;
    // One step past the end, where nothing counts as flipped, closes a run that reaches the last
    // row. With six rows and flips at 1, 2 and 5, the signals cover 1 to 2 and 5 to 5.
    for (qsizetype row = 0; row <= m_rows.size(); ++row) {
        bool flipped = false;
        if (row < m_rows.size()) {
            const QString &folded = m_rows.at(row).folded;
            flipped = before.contains(folded) != m_selection.contains(folded);
        }
        if (flipped && first < 0)
            first = row;
        if (!flipped && first >= 0) {
            Q_EMIT dataChanged(index(int(first)), index(int(row - 1)), {SelectedRole});
            first = -1;
        }
    }
}

int RepositoryResultsModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is one of its rows, which has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RepositoryResultsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    const Repository &repository = row.repository;
    switch (role) {
    case Qt::DisplayRole:
    case FullNameRole: return repository.fullName;
    case NameRole: return splitFullName(repository.fullName).name;
    case OwnerRole: return splitFullName(repository.fullName).owner;
    case IsPrivateRole: return repository.isPrivate;
    case SelectedRole: return m_selection.contains(row.folded);
    default: return {};
    }
}

QHash<int, QByteArray> RepositoryResultsModel::roleNames() const
{
    return {
            {FullNameRole, "fullName"},   {NameRole, "name"},         {OwnerRole, "owner"},
            {IsPrivateRole, "isPrivate"}, {SelectedRole, "selected"},
    };
}

QList<Repository> RepositoryResultsModel::repositories() const
{
    // Holds the rows that match the query, not the whole catalogue.
    QList<Repository> list;
    list.reserve(m_rows.size());
    for (const Row &row : m_rows)
        list.append(row.repository);
    return list;
}

// ---------------------------------------------------------------------------
// RepositoryCatalogueViewModel

RepositoryCatalogueViewModel::RepositoryCatalogueViewModel(QObject *parent) : ViewModel(parent)
{
    // The rows must be folded with the locale that manualCandidate() uses for the typed text.
    m_results.setLocale(m_locale);
}

void RepositoryCatalogueViewModel::attach()
{
    // Needs a state, which followCatalogue() dereferences. The connections report later changes
    // only, so what the state already holds is taken over by hand below.
    AppState *s = state();
    connect(s, &AppState::repositoriesChanged, this, &RepositoryCatalogueViewModel::followCatalogue);
    connect(s, &AppState::isLoadingRepositoriesChanged, this, &RepositoryCatalogueViewModel::overlayChanged);
    connect(s, &AppState::repositoriesErrorChanged, this, &RepositoryCatalogueViewModel::errorTextChanged);
    connect(s, &AppState::settingsChanged, this, &RepositoryCatalogueViewModel::catalogueFooterChanged);
    followCatalogue();
    Q_EMIT errorTextChanged();
    Q_EMIT catalogueFooterChanged();
}

void RepositoryCatalogueViewModel::followCatalogue()
{
    m_results.setCatalogue(state()->repositories());
    catalogueReplaced();
    // foldedSelection() is read after catalogueReplaced(), so a selection adjusted there reaches
    // the rows.
    m_results.setSelection(foldedSelection());
    notifyDerived();
}

void RepositoryCatalogueViewModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    // The rows follow the trimmed text while m_query stays as typed. They are updated before the
    // signals, whose listeners read the new count.
    m_results.setQuery(trimmedQuery());
    Q_EMIT queryChanged();
    notifyDerived();
}

QString RepositoryCatalogueViewModel::trimmedQuery() const
{
    return trimmedBlanks(m_query);
}

void RepositoryCatalogueViewModel::notifyDerived()
{
    Q_EMIT resultsChanged();
    Q_EMIT catalogueHeaderChanged();
    Q_EMIT candidateChanged();
    Q_EMIT overlayChanged();
}

std::optional<QString> RepositoryCatalogueViewModel::manualCandidate() const
{
    // The qualified name picks the free function; unqualified, it would find this method.
    return talvora::manualCandidate(trimmedQuery(), m_results.foldedCatalogue(), foldedSelection(), m_locale);
}

QString RepositoryCatalogueViewModel::catalogueHeader() const
{
    if (!state() || state()->repositories().isEmpty())
        return {};
    // Without a query the number is the size of the catalogue, with one it is the number of
    // matches.
    if (m_query.isEmpty())
        return QStringLiteral("Repositorios (%1)").arg(state()->repositories().size());
    return QStringLiteral("Resultados (%1)").arg(m_results.count());
}

QString RepositoryCatalogueViewModel::catalogueFooter() const
{
    if (!state() || state()->settings().account.isEmpty())
        return {};
    return QStringLiteral("Solo se muestran los repositorios de ") + state()->settings().account
            + QStringLiteral(". Puedes cambiarlo en Ajustes.");
}

QString RepositoryCatalogueViewModel::errorText() const
{
    return state() ? state()->repositoriesError().value_or(QString()) : QString();
}

RepositoryCatalogueViewModel::Overlay RepositoryCatalogueViewModel::overlay() const
{
    if (!state())
        return Overlay::none;
    // Loading covers the screen only while there is nothing to show; a refresh keeps the list
    // visible.
    if (state()->isLoadingRepositories() && state()->repositories().isEmpty())
        return Overlay::loading;
    // A typed candidate or hasOtherRows() keeps the overlay away even when no repository matches.
    if (m_results.count() == 0 && !hasCandidate() && !hasOtherRows())
        return m_query.isEmpty() ? Overlay::empty : Overlay::noResults;
    return Overlay::none;
}

QString RepositoryCatalogueViewModel::overlayName() const
{
    switch (overlay()) {
    case Overlay::none: return QStringLiteral("none");
    case Overlay::loading: return QStringLiteral("loading");
    case Overlay::noResults: return QStringLiteral("noResults");
    case Overlay::empty: return QStringLiteral("empty");
    }
    return {};
}

QString RepositoryCatalogueViewModel::noResultsTitle() const
{
    return QStringLiteral("Sin resultados para «") + m_query + QStringLiteral("»");
}

void RepositoryCatalogueViewModel::refresh()
{
    // A refresh already under way is left to finish, so its end resets the flag just once.
    if (!state() || m_refreshing)
        return;
    m_refreshing = true;
    Q_EMIT isRefreshingChanged();
    // The indicator stays until the load ends; the screen may be gone by then.
    [](QPointer<RepositoryCatalogueViewModel> self, QPointer<AppState> state) -> QCoro::Task<> {
        // Both pointers come in as parameters because those live in the coroutine's frame;
        // captures would die with the temporary lambda while the load still runs.
        co_await state->loadRepositories();
        if (self) {
            self->m_refreshing = false;
            Q_EMIT self->isRefreshingChanged();
        }
    }(this, state());
}

} // namespace talvora
