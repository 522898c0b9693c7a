#pragma once

#include "ui/viewmodel.h"

#include "ui/components/listsync.h"

#include "model/records.h"

#include <QAbstractListModel>
#include <QTimer>
#include <QVariantList>

#include <chrono>
#include <optional>

namespace talvora {

class Clock;

// The rows of the preset list, one per preset in the order of `secretSets`.
// Follows the list with row insertions, removals and changes, so the view
// keeps its scroll position and open swipe actions.
class SetRowsModel : public SyncedListModel
{
    Q_OBJECT
public:
    enum Role {
        PresetIdRole = Qt::UserRole + 1,
        TitleRole,
        BadgeSymbolRole,
        HasProblemsRole,
        SecretCountRole,
        RepositoriesLabelRole,
        SentTextRole,
    };

    explicit SetRowsModel(QObject *parent = nullptr);

    void setClock(const Clock *clock) { m_clock = clock; }
    void setSets(const QList<SecretSet> &sets);
    // One preset's row follows its new content; false when it has no row.
    bool updateSet(const SecretSet &set);
    // The rows are these presets in this order (contents aside).
    [[nodiscard]] bool holdsInOrder(const QList<SecretSet> &sets) const;
    // The relative times move on even when nothing else changes.
    void refreshTimes();

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // The row texts, also used by the deletion dialog.
    [[nodiscard]] static QString title(const SecretSet &set);
    [[nodiscard]] static QString badgeSymbol(SecretTarget target);
    [[nodiscard]] static QString sentText(const SecretSet &set, const QDateTime &now);

private:
    QList<SecretSet> m_sets;
    const Clock *m_clock = nullptr;
};

// The preset list screen: rows, toolbar and row actions, the deletion
// confirmation, the sheets it presents and the navigation path of the tab.
class PresetListViewModel : public talvora::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel *rows READ rows CONSTANT)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)
    Q_PROPERTY(bool showSettings READ showSettings WRITE setShowSettings NOTIFY showSettingsChanged)
    // The sheet of "Crear preset desde un repositorio…".
    Q_PROPERTY(bool showFromRepository MEMBER m_showFromRepository NOTIFY showFromRepositoryChanged)
    Q_PROPERTY(bool hasPendingDeletion READ hasPendingDeletion NOTIFY pendingDeletionChanged)
    Q_PROPERTY(QString deletionTitle READ deletionTitle NOTIFY pendingDeletionChanged)
    Q_PROPERTY(QVariantList routes READ routes NOTIFY routesChanged)
    // The preset whose pages are open, marked in the list beside them; empty when none.
    Q_PROPERTY(QString openPresetId READ openPresetId NOTIFY routesChanged)
    Q_PROPERTY(bool showUploadSheet READ showUploadSheet NOTIFY showUploadSheetChanged)
    Q_PROPERTY(bool uploadSheetDismissible READ uploadSheetDismissible NOTIFY uploadSheetDismissibleChanged)
    // The line above the presets while a run goes on with its sheet closed.
    Q_PROPERTY(bool showRunBanner READ showRunBanner NOTIFY runBannerChanged)
    Q_PROPERTY(QString runBannerText READ runBannerText NOTIFY runBannerChanged)
    Q_PROPERTY(bool runPaused READ runPaused NOTIFY runBannerChanged)
public:
    explicit PresetListViewModel(QObject *parent = nullptr);

    [[nodiscard]] QAbstractItemModel *rows() { return &m_rows; }
    [[nodiscard]] bool isEmpty() const;
    [[nodiscard]] bool showSettings() const { return m_showSettings; }
    void setShowSettings(bool show);
    [[nodiscard]] bool hasPendingDeletion() const { return m_pendingDeletion.has_value(); }
    [[nodiscard]] QString deletionTitle() const;
    [[nodiscard]] QVariantList routes() const;
    [[nodiscard]] QString openPresetId() const;
    [[nodiscard]] bool showUploadSheet() const;
    [[nodiscard]] bool uploadSheetDismissible() const;
    [[nodiscard]] bool showRunBanner() const;
    [[nodiscard]] QString runBannerText() const;
    [[nodiscard]] bool runPaused() const { return state() && engine()->uploadResumesAt().has_value(); }
    // "Aplicando «NOMBRE»: GitHub pidió esperar, se reanuda en M:SS." while
    // paused (`left` given), else "Aplicando «NOMBRE»: N de M."; a removal
    // run leads with "Eliminando de «NOMBRE»: ".
    [[nodiscard]] static QString runBannerText(const QString &setName, const QList<RepositoryUpload> &uploads,
                                               std::optional<std::chrono::milliseconds> left, bool removal = false);

    // Each time the screen is shown: load the catalogue when it is empty.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void addSet();
    Q_INVOKABLE void open(const QString &presetId);
    Q_INVOKABLE void duplicate(const QString &presetId);
    Q_INVOKABLE void requestDeletion(const QString &presetId);
    Q_INVOKABLE void confirmDeletion();
    // Closing the dialog by any means.
    Q_INVOKABLE void cancelDeletion();
    // The back action of the top page of the stack.
    Q_INVOKABLE void pop();
    Q_INVOKABLE void closeUploadSheet();
    // The banner's action: the sheet again.
    Q_INVOKABLE void openUploadSheet();
    // Loads the catalogue again (F5), unless a load is running.
    Q_INVOKABLE void reload();
    // "Más" → "Historial": every run the journal kept.
    Q_INVOKABLE void openHistory();

Q_SIGNALS:
    void isEmptyChanged();
    void showSettingsChanged();
    void showFromRepositoryChanged();
    void pendingDeletionChanged();
    void routesChanged();
    void showUploadSheetChanged();
    void uploadSheetDismissibleChanged();
    void runBannerChanged();

protected:
    void attach() override;

private:
    void followPresets();
    void followUploading();
    void followRun();

    SetRowsModel m_rows;
    QTimer m_clockTimer;
    QTimer m_countdownTimer; // the banner's countdown moves once a second
    bool m_showSettings = false;
    bool m_showFromRepository = false;
    std::optional<SecretSet> m_pendingDeletion;
};

} // namespace talvora
