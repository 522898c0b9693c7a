#pragma once

// What the repository browser and the selection screen share: the search
// rules, the case-insensitive name comparison, the filtered catalogue as a
// list model, and a view-model base with the header, footer, overlay,
// error row, candidate and pull-to-refresh.

#include "ui/viewmodel.h"

#include "ui/components/listsync.h"
#include "model/records.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QStringList>

namespace talvora {

// Letter case folded for the user's language (ICU lower-casing of the
// locale, then Unicode case folding); no other normalisation. Two names are
// equal ignoring case when their folds are equal.
[[nodiscard]] QString foldCase(const QString &text, const QLocale &locale = QLocale());

// A full name as a row shows it: split at the first "/" with empty pieces
// dropped, so ‹a/b/c› is ‹b/c› over ‹a›. No owner when there is one piece.
struct RepositoryNameParts
{
    QString name;
    QString owner;
};
[[nodiscard]] RepositoryNameParts splitFullName(const QString &fullName);

// The name a user may open or add by typing it: the trimmed query, as typed,
// when it is exactly two non-empty pieces around slashes, holds no white
// space, and is neither in the catalogue nor selected (folded names).
[[nodiscard]] std::optional<QString> manualCandidate(const QString &trimmedQuery, const QSet<QString> &foldedCatalogue,
                                                     const QSet<QString> &foldedSelection = {},
                                                     const QLocale &locale = QLocale());

// The catalogue entries whose full name contains the query ignoring case,
// in catalogue order. Each entry's fold is computed once per catalogue, so a
// keystroke costs one containment test per entry; the rows follow a new
// query through removals and insertions of the changed runs only (never a
// reset), so the view keeps its delegates.
class RepositoryResultsModel : public SyncedListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        FullNameRole = Qt::UserRole + 1,
        NameRole,
        OwnerRole,
        IsPrivateRole,
        SelectedRole,
    };

    explicit RepositoryResultsModel(QObject *parent = nullptr);

    void setLocale(const QLocale &locale);
    void setCatalogue(const QList<Repository> &catalogue);
    // The trimmed query; empty shows the whole catalogue.
    void setQuery(const QString &trimmedQuery);
    // Folded names shown as selected.
    void setSelection(const QSet<QString> &foldedSelection);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int count() const { return int(m_rows.size()); }
    // The rows, in catalogue order.
    [[nodiscard]] QList<Repository> repositories() const;
    // Folded full names of the whole catalogue.
    [[nodiscard]] const QSet<QString> &foldedCatalogue() const noexcept { return m_foldedNames; }

Q_SIGNALS:
    void countChanged();

private:
    [[nodiscard]] QList<qsizetype> matches() const;
    void applyMatches(const QList<qsizetype> &next);
    void refreshSelectionRows(const QSet<QString> &before);

    // A shown entry and where it stands in the catalogue. Rows are equal when
    // they show the same thing; the position only guides the query diff.
    struct Row
    {
        qsizetype at = 0;
        Repository repository;
        QString folded;
        friend bool operator==(const Row &a, const Row &b) { return a.repository == b.repository; }
    };
    [[nodiscard]] Row row(qsizetype at) const { return {at, m_catalogue.at(at), m_folded.at(at)}; }

    QLocale m_locale;
    QList<Repository> m_catalogue;
    QStringList m_folded; // one per catalogue entry
    QSet<QString> m_foldedNames;
    QString m_foldedQuery;
    QSet<QString> m_selection;
    QList<Row> m_rows; // ascending positions
};

// The base of both repository screens: the search text and what follows from
// it, the catalogue section's header and footer, the overlay, the error row
// and pull-to-refresh.
class RepositoryCatalogueViewModel : public talvora::ViewModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QAbstractItemModel *results READ results CONSTANT)
    Q_PROPERTY(int resultCount READ resultCount NOTIFY resultsChanged)
    Q_PROPERTY(QString catalogueHeader READ catalogueHeader NOTIFY catalogueHeaderChanged)
    Q_PROPERTY(QString catalogueFooter READ catalogueFooter NOTIFY catalogueFooterChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(bool hasCandidate READ hasCandidate NOTIFY candidateChanged)
    Q_PROPERTY(QString candidate READ candidateText NOTIFY candidateChanged)
    Q_PROPERTY(QString candidateTitle READ candidateTitle NOTIFY candidateChanged)
    Q_PROPERTY(QString candidateFooter READ candidateFooter CONSTANT)
    Q_PROPERTY(QString overlay READ overlayName NOTIFY overlayChanged)
    Q_PROPERTY(QString noResultsTitle READ noResultsTitle NOTIFY queryChanged)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)
public:
    // What covers the list: nothing, the first load, a search without
    // results, or an empty catalogue.
    enum class Overlay { none, loading, noResults, empty };

    explicit RepositoryCatalogueViewModel(QObject *parent = nullptr);

    [[nodiscard]] const QString &query() const noexcept { return m_query; }
    void setQuery(const QString &query);
    // The query with blanks trimmed from both ends (line breaks stay).
    [[nodiscard]] QString trimmedQuery() const;

    [[nodiscard]] RepositoryResultsModel *results() noexcept { return &m_results; }
    [[nodiscard]] QList<Repository> filteredRepositories() const { return m_results.repositories(); }
    [[nodiscard]] const QSet<QString> &foldedCatalogue() const { return m_results.foldedCatalogue(); }
    [[nodiscard]] int resultCount() const { return m_results.count(); }
    [[nodiscard]] std::optional<QString> manualCandidate() const;
    [[nodiscard]] bool hasCandidate() const { return manualCandidate().has_value(); }
    [[nodiscard]] QString candidateText() const { return manualCandidate().value_or(QString()); }
    [[nodiscard]] virtual QString candidateTitle() const = 0;
    [[nodiscard]] virtual QString candidateFooter() const = 0;

    [[nodiscard]] QString catalogueHeader() const;
    [[nodiscard]] QString catalogueFooter() const;
    [[nodiscard]] QString errorText() const;
    [[nodiscard]] Overlay overlay() const;
    // "none", "loading", "noResults" or "empty", for the page.
    [[nodiscard]] QString overlayName() const;
    [[nodiscard]] QString noResultsTitle() const;
    [[nodiscard]] bool isRefreshing() const noexcept { return m_refreshing; }

    // Pull-to-refresh: reloads the catalogue; isRefreshing stays up until the
    // load has ended.
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void queryChanged();
    void resultsChanged();
    void catalogueHeaderChanged();
    void catalogueFooterChanged();
    void errorTextChanged();
    void candidateChanged();
    void overlayChanged();
    void isRefreshingChanged();

protected:
    void attach() override;
    // A new catalogue arrived (before the derived values are announced).
    virtual void catalogueReplaced() { }
    // Folded names of the selection (the browser has none).
    [[nodiscard]] virtual QSet<QString> foldedSelection() const { return {}; }
    // Whether something beside the results keeps the empty states away.
    [[nodiscard]] virtual bool hasOtherRows() const { return false; }
    // Everything derived from the query, the catalogue or the selection.
    void notifyDerived();

    [[nodiscard]] const QLocale &locale() const noexcept { return m_locale; }

private:
    void followCatalogue();

    QLocale m_locale;
    QString m_query;
    RepositoryResultsModel m_results;
    bool m_refreshing = false;
};

} // namespace talvora
