#pragma once

// The Historial's two lists: the runs the journal kept, and the lines of the
// run opened. The lines model holds only the ids of its rows and reads the
// rows on screen from the journal in blocks, so a long journal costs a
// vector of ids.

#include "app/journal/journal.h"
#include "ui/upload/uploadstatus.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

#include <deque>
#include <vector>

namespace talvora {

class Clock;

// How a journal line reads on screen and in an export.
namespace HistoryText {
// "secreto API_KEY", "variable REGION", "entorno «prod»", "Pull requests"…
[[nodiscard]] QString label(const JournalLine &line);
// "Secreto", "Variable", "Pull requests"…: the kind alone.
[[nodiscard]] QString kind(JournalLine::What what);
// Where the line stands, in the progress sheet's terms.
[[nodiscard]] UploadStatus::Kind status(const JournalLine &line);
// The progress sheet's word for the outcome ("Creado", "Actualizada", "Error"…).
[[nodiscard]] QString outcomeWord(const JournalLine &line);
// "antes → después" as the status screen shows a change; one side alone
// when the other was absent; empty when neither is known.
[[nodiscard]] QString change(const JournalLine &line);
// "2 ene 2027 10:14", local time.
[[nodiscard]] QString absoluteTime(const QDateTime &at);
// "hace 2 horas · 2 ene 2027 10:14"
[[nodiscard]] QString when(const QDateTime &at, const QDateTime &now);
// The run's title: its preset, or what a restore is.
[[nodiscard]] QString runTitle(const JournalRun &run);
// "Actions", "Eliminación · Actions", "Actions · Reintento"…
[[nodiscard]] QString runDetail(const JournalRun &run);
// "12 líneas · 2 con error"
[[nodiscard]] QString runCounts(const JournalRun &run);
} // namespace HistoryText

class HistoryRunsModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        RunIdRole = Qt::UserRole + 1,
        TitleRole,
        DetailRole,
        WhenRole,
        CountsRole,
        FailedRole, // some line failed
        IncompleteRole, // some line was not recorded
        RunningRole, // no end recorded
        SentenceRole, // the whole row as a screen reader says it
    };

    using QAbstractListModel::QAbstractListModel;
    void setClock(const Clock *clock) { m_clock = clock; }

    // Keeps the rows that stay, inserting and removing the others, so a
    // run added on top leaves the rest of the list (and its scroll) alone.
    void setRuns(const QList<JournalRun> &runs);
    [[nodiscard]] const QList<JournalRun> &runs() const noexcept { return m_runs; }
    [[nodiscard]] int rowOf(qint64 runId) const;
    // The relative times moved on.
    void refreshTimes();

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    QList<JournalRun> m_runs;
    const Clock *m_clock = nullptr;
};

class HistoryLinesModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        LineIdRole = Qt::UserRole + 1,
        RepositoryRole,
        LabelRole,
        StatusRole, // UploadStatus::Kind
        StatusWordRole,
        SymbolRole,
        ColorRoleRole,
        ChangeRole,
        MessageRole,
        WhenRole,
        CanRestoreRole,
        RefusalRole, // why it cannot be restored, shown for secrets
        SentenceRole,
    };
    // Rows are read from the journal this many at a time.
    static constexpr int blockSize = 64;

    using QAbstractListModel::QAbstractListModel;
    // The journal must outlive the model.
    void setJournal(const Journal *journal) { m_journal = journal; }
    void setClock(const Clock *clock) { m_clock = clock; }

    // The rows, by id, in order; rows already read are forgotten.
    void setIds(std::vector<qint64> ids);
    [[nodiscard]] const std::vector<qint64> &ids() const noexcept { return m_ids; }
    // The line of `row`, read if needed; null when out of range or gone.
    [[nodiscard]] const JournalLine *lineAt(int row) const;
    [[nodiscard]] const JournalLine *lineById(qint64 id) const;
    // How many blocks were read from the journal since the last setIds().
    [[nodiscard]] int blocksRead() const noexcept { return m_blocksRead; }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    const JournalLine *fetch(int row) const;

    const Journal *m_journal = nullptr;
    const Clock *m_clock = nullptr;
    std::vector<qint64> m_ids;
    // Blocks read, by block number, and which to forget first.
    mutable QHash<int, QList<JournalLine>> m_blocks;
    mutable std::deque<int> m_readOrder;
    mutable int m_blocksRead = 0;
};

} // namespace talvora
