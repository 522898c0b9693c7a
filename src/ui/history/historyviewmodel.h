#pragma once

#include "ui/history/historymodels.h"
#include "ui/viewmodel.h"

#include <QTimer>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace talvora {

// "Historial": the runs the journal kept, newest first, filtered by
// repository, name, preset and a search; the lines of the run opened; the
// export of the filtered lines; and writing a line's value before back.
class HistoryViewModel : public talvora::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    // The filters. Texts re-filter after a short pause in typing.
    Q_PROPERTY(QString repositoryFilter READ repositoryFilter WRITE setRepositoryFilter NOTIFY filterChanged)
    Q_PROPERTY(QString nameFilter READ nameFilter WRITE setNameFilter NOTIFY filterChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY filterChanged)
    // The preset filter's id (upper-case, as routes carry it), empty for every preset.
    Q_PROPERTY(QString presetId READ presetId WRITE setPresetId NOTIFY filterChanged)
    // The picker's choices: "Todos los presets", then the presets the journal names.
    Q_PROPERTY(QStringList presetNames READ presetNames NOTIFY presetsChanged)
    Q_PROPERTY(int presetIndex READ presetIndex WRITE setPresetIndex NOTIFY filterChanged)
    Q_PROPERTY(bool isFiltered READ isFiltered NOTIFY filterChanged)

    Q_PROPERTY(QAbstractItemModel *runs READ runs CONSTANT)
    Q_PROPERTY(QAbstractItemModel *lines READ lines CONSTANT)
    // A run's id (a number in QML, whole and well within its range), 0 for none.
    Q_PROPERTY(double selectedRunId READ selectedRunNumber WRITE selectRunNumber NOTIFY selectedRunChanged)
    Q_PROPERTY(QString selectedRunTitle READ selectedRunTitle NOTIFY selectedRunChanged)
    Q_PROPERTY(QString selectedRunDetail READ selectedRunDetail NOTIFY selectedRunChanged)
    // "Algunas líneas de esta ejecución no se registraron." for a run marked incomplete.
    Q_PROPERTY(QString selectedRunNotice READ selectedRunNotice NOTIFY selectedRunChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY listChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY listChanged)
    // The runs of this session the journal could not keep in full, named; empty when none.
    Q_PROPERTY(QString unrecordedText READ unrecordedText NOTIFY listChanged)

    // Restoring a line: asked first, naming what changes; then its outcome.
    Q_PROPERTY(bool showRestoreConfirmation READ showRestoreConfirmation NOTIFY restoreChanged)
    Q_PROPERTY(QString restoreConfirmationText READ restoreConfirmationText NOTIFY restoreChanged)
    Q_PROPERTY(bool isRestoring READ isRestoring NOTIFY restoreChanged)
    Q_PROPERTY(bool showRestoreOutcome READ showRestoreOutcome NOTIFY restoreChanged)
    Q_PROPERTY(QString restoreOutcomeTitle READ restoreOutcomeTitle NOTIFY restoreChanged)
    Q_PROPERTY(QString restoreOutcomeText READ restoreOutcomeText NOTIFY restoreChanged)

    // Export of the filtered lines.
    Q_PROPERTY(bool canExport READ canExport NOTIFY listChanged)
    Q_PROPERTY(bool isExporting READ isExporting NOTIFY exportChanged)
    Q_PROPERTY(QString exportMessage READ exportMessage NOTIFY exportChanged)
    Q_PROPERTY(bool exportFailed READ exportFailed NOTIFY exportChanged)

public:
    // How long typing waits before the lists follow.
    static constexpr int debounceMs = 200;

    explicit HistoryViewModel(QObject *parent = nullptr);

    [[nodiscard]] QString repositoryFilter() const { return m_filter.repository; }
    [[nodiscard]] QString nameFilter() const { return m_filter.name; }
    [[nodiscard]] QString search() const { return m_filter.search; }
    void setRepositoryFilter(const QString &text);
    void setNameFilter(const QString &text);
    void setSearch(const QString &text);
    [[nodiscard]] QString presetId() const;
    void setPresetId(const QString &id);
    [[nodiscard]] QStringList presetNames() const;
    [[nodiscard]] int presetIndex() const;
    void setPresetIndex(int index);
    [[nodiscard]] bool isFiltered() const { return !m_filter.isEmpty(); }
    [[nodiscard]] const JournalFilter &filter() const noexcept { return m_filter; }

    [[nodiscard]] HistoryRunsModel *runs() { return &m_runs; }
    [[nodiscard]] HistoryLinesModel *lines() { return &m_lines; }
    [[nodiscard]] qint64 selectedRunId() const noexcept { return m_selectedRunId; }
    // 0 closes the run.
    void selectRun(qint64 runId);
    [[nodiscard]] double selectedRunNumber() const { return double(m_selectedRunId); }
    void selectRunNumber(double runId) { selectRun(qint64(runId)); }
    // Opens the newest run on the list (after a run ended, from its sheet).
    Q_INVOKABLE void selectNewestRun();
    [[nodiscard]] QString selectedRunTitle() const;
    [[nodiscard]] QString selectedRunDetail() const;
    [[nodiscard]] QString selectedRunNotice() const;
    [[nodiscard]] bool isEmpty() const { return m_runs.rowCount() == 0; }
    [[nodiscard]] QString emptyText() const;
    [[nodiscard]] QString unrecordedText() const;

    // Applies the typed filters now instead of after the pause.
    Q_INVOKABLE void applyFilterNow();
    // Reads the journal again.
    Q_INVOKABLE void reload();

    // Asks to restore the line: its confirmation, or why it cannot be.
    void requestRestore(qint64 lineId);
    Q_INVOKABLE void requestRestore(double lineId) { requestRestore(qint64(lineId)); }
    Q_INVOKABLE void confirmRestore();
    Q_INVOKABLE void cancelRestore();
    Q_INVOKABLE void dismissRestoreOutcome();
    [[nodiscard]] bool showRestoreConfirmation() const { return m_pendingRestore.has_value(); }
    [[nodiscard]] QString restoreConfirmationText() const { return m_restoreConfirmationText; }
    [[nodiscard]] bool isRestoring() const { return m_isRestoring; }
    [[nodiscard]] bool showRestoreOutcome() const { return m_restoreOutcome.has_value(); }
    [[nodiscard]] QString restoreOutcomeTitle() const;
    [[nodiscard]] QString restoreOutcomeText() const { return m_restoreOutcome.value_or(QString()); }

    [[nodiscard]] bool canExport() const;
    [[nodiscard]] bool isExporting() const { return m_isExporting; }
    [[nodiscard]] QString exportMessage() const { return m_exportMessage; }
    [[nodiscard]] bool exportFailed() const { return m_exportFailed; }
    // Asks where to save the filtered lines, then writes them.
    Q_INVOKABLE void exportCsv() { startExport(false); }
    Q_INVOKABLE void exportJson() { startExport(true); }
    // The bytes an export of the filtered lines holds.
    [[nodiscard]] QByteArray exportBytes(bool json, int *count = nullptr) const;

Q_SIGNALS:
    void filterChanged();
    void presetsChanged();
    void selectedRunChanged();
    void listChanged();
    void restoreChanged();
    void exportChanged();

protected:
    void attach() override;

private:
    [[nodiscard]] Journal *journal() const;
    [[nodiscard]] bool knowsChosenPreset() const;
    void typed();
    void refresh();
    void refreshLines();
    void startExport(bool json);
    void exportTo(const QUrl &file, bool json);
    void setExportOutcome(const QString &message, bool failed);
    QCoro::Task<> runRestore(JournalLine line);

    JournalFilter m_filter;
    // What the lists show: the filter as it stood at the last refresh.
    JournalFilter m_applied;
    QList<std::pair<QUuid, QString>> m_presets;
    HistoryRunsModel m_runs;
    HistoryLinesModel m_lines;
    qint64 m_selectedRunId = 0;
    QTimer m_debounce;
    // Coalesces the journal's changes while a run records.
    QTimer m_changed;
    QTimer m_clockTimer;

    std::optional<JournalLine> m_pendingRestore;
    QString m_restoreConfirmationText;
    bool m_isRestoring = false;
    std::optional<QString> m_restoreOutcome;
    bool m_restoreFailed = false;

    bool m_isExporting = false;
    QString m_exportMessage;
    bool m_exportFailed = false;
};

} // namespace talvora
