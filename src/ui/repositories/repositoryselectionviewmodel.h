#pragma once

#include "ui/components/concatenatedlistmodel.h"
#include "ui/repositories/repositorycatalogue.h"

#include "ui/components/listsync.h"

#include <QUuid>
#include <QVariantList>

namespace talvora {

// The selected names no catalogue entry spells, as selection rows: the same
// roles as the results, always selected and never marked private.
class ManualAdditionsModel : public SyncedListModel
{
    Q_OBJECT
public:
    using SyncedListModel::SyncedListModel;

    void setNames(const QStringList &names);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    QStringList m_names;
};

// The repository selection of one preset (route `repositories`): ticking
// catalogue entries, adding typed names, the "Selección" menu. The selection
// is the preset's own list, read from and written through to AppState at
// every change.
class RepositorySelectionViewModel : public talvora::RepositoryCatalogueViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString presetId READ presetId WRITE setPresetId NOTIFY presetIdChanged)
    Q_PROPERTY(bool exists READ exists NOTIFY selectionChanged)
    Q_PROPERTY(QStringList selection READ selection NOTIFY selectionChanged)
    Q_PROPERTY(QString title READ title NOTIFY selectionChanged)
    Q_PROPERTY(QStringList manualAdditions READ manualAdditions NOTIFY manualAdditionsChanged)
    // The manual additions (kind "manual") and then the results (kind
    // "repository") as one list, so one view creates only the rows on screen.
    Q_PROPERTY(QAbstractItemModel *rows READ rows CONSTANT)
    Q_PROPERTY(QString selectAllTitle READ selectAllTitle NOTIFY queryChanged)
    Q_PROPERTY(bool canSelectAll READ canSelectAll NOTIFY resultsChanged)
    Q_PROPERTY(bool canClearSelection READ canClearSelection NOTIFY selectionChanged)
public:
    explicit RepositorySelectionViewModel(QObject *parent = nullptr);

    [[nodiscard]] QString presetId() const;
    void setPresetId(const QString &id);
    [[nodiscard]] bool exists() const;

    [[nodiscard]] const QStringList &selection() const noexcept { return m_selection; }
    [[nodiscard]] QString title() const;
    // Selected names that no catalogue entry spells (ignoring case), in
    // selection order.
    [[nodiscard]] const QStringList &manualAdditions() const noexcept { return m_manualAdditions; }
    [[nodiscard]] QAbstractItemModel *rows() noexcept { return &m_rows; }
    [[nodiscard]] QString selectAllTitle() const;
    [[nodiscard]] bool canSelectAll() const { return resultCount() > 0; }
    [[nodiscard]] bool canClearSelection() const { return !m_selection.isEmpty(); }

    [[nodiscard]] QString candidateTitle() const override;
    [[nodiscard]] QString candidateFooter() const override;

    // Removes every selected name equal to `name` ignoring case, or else
    // appends it; adding the offered candidate empties the search.
    Q_INVOKABLE void toggleSelection(const QString &name);
    // Appends every result not yet selected, in list order; the search stays.
    Q_INVOKABLE void selectAllResults();
    Q_INVOKABLE void clearSelection();

Q_SIGNALS:
    void presetIdChanged();
    void selectionChanged();
    void manualAdditionsChanged();

protected:
    void attach() override;
    void catalogueReplaced() override;
    [[nodiscard]] QSet<QString> foldedSelection() const override { return m_foldedSelection; }
    [[nodiscard]] bool hasOtherRows() const override { return !manualAdditions().isEmpty(); }

private:
    // Follows the preset's list as AppState holds it.
    void rereadPreset(const QUuid &id);
    void readSelection(bool initial);
    void updateManualAdditions();
    void writeSelection(const QStringList &selection);

    std::optional<QUuid> m_presetId;
    QStringList m_selection;
    QSet<QString> m_foldedSelection;
    QStringList m_manualAdditions;
    ManualAdditionsModel m_manualRows;
    ConcatenatedListModel m_rows;
};

} // namespace talvora
