/*
 * Supplies the history screens with their texts and their two list models, one of runs and one of
 * the lines recorded in them. HistoryText turns journal records into Spanish phrases, and both
 * models answer their text roles through it, so a row and its spoken sentence agree. The runs
 * model holds full copies of its runs and applies a new list as row changes. The lines model holds
 * only ids and reads the lines from the journal in blocks when a view asks for them, keeping a
 * limited number of blocks in memory.
 */
#include "historymodels.h"

#include "app/journal/restore.h"
#include "app/waitclock.h"
#include "ui/components/relativetime.h"
#include "ui/upload/uploadstatus.h"

#include <QLocale>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace talvora {

// ---------------------------------------------------------------------------
// HistoryText

namespace HistoryText {

namespace {

// Repository and organization forms share one upload item; whatever is neither a variable nor a
// secret counts as a step.
UploadResult::Item itemOf(JournalLine::What what)
{
    switch (what) {
    case JournalLine::What::variable:
    case JournalLine::What::organizationVariable: return UploadResult::Item::variable;
    case JournalLine::What::secret:
    case JournalLine::What::organizationSecret: return UploadResult::Item::secret;
    default: break;
    }
    return UploadResult::Item::step;
}

// An outcome outside the enumerators falls past the switch and reads as failed, not as a success.
UploadResult::Status::Kind statusOf(JournalLine::Outcome outcome)
{
    using Kind = UploadResult::Status::Kind;
    switch (outcome) {
    case JournalLine::Outcome::created: return Kind::created;
    case JournalLine::Outcome::updated: return Kind::updated;
    case JournalLine::Outcome::removed: return Kind::removed;
    case JournalLine::Outcome::absent: return Kind::absent;
    case JournalLine::Outcome::failed: return Kind::failed;
    }
    return Kind::failed;
}

} // namespace

QString kind(JournalLine::What what)
{
    switch (what) {
    case JournalLine::What::secret: return u"Secreto"_s;
    case JournalLine::What::variable: return u"Variable"_s;
    case JournalLine::What::pullRequestSettings: return u"Pull requests"_s;
    case JournalLine::What::pages: return u"GitHub Pages"_s;
    case JournalLine::What::security: return u"Seguridad"_s;
    case JournalLine::What::environment: return u"Entorno"_s;
    case JournalLine::What::organizationSecret: return u"Secreto de organización"_s;
    case JournalLine::What::organizationVariable: return u"Variable de organización"_s;
    case JournalLine::What::organizationSelection: return u"Selección de repositorios"_s;
    case JournalLine::What::removal: return u"Eliminación"_s;
    }
    return {};
}

// Names the thing a line is about, for use inside a sentence. Kinds without a phrase of their own
// show the line's name, or the kind when the name is empty: a pages line without a name reads
// "GitHub Pages".
QString label(const JournalLine &line)
{
    switch (line.what) {
    case JournalLine::What::secret:
    case JournalLine::What::variable: return UploadStatus::itemName(itemOf(line.what), line.name);
    case JournalLine::What::organizationSecret: return u"secreto de organización "_s + line.name;
    case JournalLine::What::organizationVariable: return u"variable de organización "_s + line.name;
    case JournalLine::What::environment: return u"entorno «"_s + line.name + u'»';
    default: break;
    }
    return line.name.isEmpty() ? kind(line.what) : line.name;
}

// Goes through the upload statuses, so the history takes its words, symbols and colours from
// UploadStatus instead of keeping its own set.
UploadStatus::Kind status(const JournalLine &line)
{
    return UploadStatus::of(statusOf(line.outcome));
}

QString outcomeWord(const JournalLine &line)
{
    return UploadStatus::word(status(line), itemOf(line.what));
}

// Four cases: "a" and "b" give "a → b"; two equal values give the value once; only an after value
// gives it alone; only a before value gives "a → —". With neither known the text is empty, which
// SentenceRole uses to leave the part out.
QString change(const JournalLine &line)
{
    if (line.before && line.after)
        return *line.before == *line.after ? *line.after : *line.before + u" → "_s + *line.after;
    if (line.after)
        return *line.after;
    if (line.before)
        return *line.before + u" → —"_s;
    return {};
}

// The locale is fixed to Spanish, so month names match the rest of the texts whatever the system
// language is. It is built once and reused, as rows ask for times often.
QString absoluteTime(const QDateTime &at)
{
    static const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    return spanish.toString(at.toLocalTime(), u"d MMM yyyy HH:mm"_s);
}

QString when(const QDateTime &at, const QDateTime &now)
{
    return relativeTimeText(at, now) + u" · "_s + absoluteTime(at);
}

// The preset name wins whatever the kind of run; the fallbacks apply only when it is empty.
QString runTitle(const JournalRun &run)
{
    if (!run.presetName.isEmpty())
        return run.presetName;
    // A restore has no preset: its destination says what it restored.
    if (run.kind == JournalRun::Kind::restore)
        return run.destination.isEmpty() ? u"Restaurar valor anterior"_s : run.destination;
    return u"Sin nombre"_s;
}

// Joins only the parts that apply, so a plain first-time apply without a destination gives an
// empty text.
QString runDetail(const JournalRun &run)
{
    QStringList parts;
    switch (run.kind) {
    case JournalRun::Kind::apply: break;
    case JournalRun::Kind::removal: parts << u"Eliminación"_s; break;
    case JournalRun::Kind::organizationRemoval: parts << u"Eliminación en la organización"_s; break;
    case JournalRun::Kind::restore: parts << u"Restauración"_s; break;
    }
    // A restore without a preset already has its destination as title; the comparison keeps it
    // from appearing twice in the row.
    if (!run.destination.isEmpty() && runTitle(run) != run.destination)
        parts << run.destination;
    if (run.retry)
        parts << u"Reintento"_s;
    return parts.join(u" · "_s);
}

// One line that failed gives "1 línea · 1 con error". An incomplete run with no lines gives "0
// líneas", since it can't be said that there was nothing to write.
QString runCounts(const JournalRun &run)
{
    // Every line already as asked: the run read, but wrote nothing.
    if (run.lineCount == 0 && !run.incomplete)
        return u"Sin escrituras"_s;
    QString text = run.lineCount == 1 ? u"1 línea"_s : QString::number(run.lineCount) + u" líneas"_s;
    if (run.failedCount > 0)
        text += u" · "_s + QString::number(run.failedCount) + u" con error"_s;
    return text;
}

} // namespace HistoryText

// ---------------------------------------------------------------------------
// HistoryRunsModel

void HistoryRunsModel::setRuns(const QList<JournalRun> &runs)
{
    // Both lists are newest first; walk them together by id.
    QSet<qint64> wanted;
    // The ids of the new list tell a row that is gone from one that merely comes later: the first
    // is removed, the second waits while new runs go in before it.
    for (const JournalRun &run : runs)
        wanted.insert(run.id);
    // Rows above `row` already match the new list. From 5, 4, 3 to 6, 5, 3: 6 is inserted at row
    // 0, 5 is kept, 4 is removed when 3 is reached, and 3 is kept.
    int row = 0;
    for (const JournalRun &run : runs) {
        while (row < m_runs.size() && m_runs.at(row).id != run.id && !wanted.contains(m_runs.at(row).id)) {
            beginRemoveRows({}, row, row);
            m_runs.removeAt(row);
            endRemoveRows();
        }
        if (row < m_runs.size() && m_runs.at(row).id == run.id) {
            // An unchanged run sends no signal, so its row isn't drawn again.
            if (m_runs.at(row) != run) {
                m_runs[row] = run;
                Q_EMIT dataChanged(index(row), index(row));
            }
        } else {
            beginInsertRows({}, row, row);
            m_runs.insert(row, run);
            endInsertRows();
        }
        ++row;
    }
    // Whatever is left past the last wanted run goes in one block. An empty new list leaves `row`
    // at 0 and removes every row here.
    if (row < m_runs.size()) {
        beginRemoveRows({}, row, int(m_runs.size()) - 1);
        m_runs.erase(m_runs.begin() + row, m_runs.end());
        endRemoveRows();
    }
}

// Gives -1 when the run isn't in the list, so check the result before using it as a row.
int HistoryRunsModel::rowOf(qint64 runId) const
{
    for (int row = 0; row < m_runs.size(); ++row) {
        if (m_runs.at(row).id == runId)
            return row;
    }
    return -1;
}

// Only these two roles contain the relative time; naming them spares views from reading the others
// again. A new role that depends on the current time must be added here.
void HistoryRunsModel::refreshTimes()
{
    if (!m_runs.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_runs.size()) - 1), {WhenRole, SentenceRole});
}

int HistoryRunsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_runs.size());
}

QVariant HistoryRunsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const JournalRun &run = m_runs.at(index.row());
    // Without a clock set, the system time is used, so the model also works alone.
    const QDateTime now = m_clock ? m_clock->now() : QDateTime::currentDateTimeUtc();
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole: return HistoryText::runTitle(run);
    case RunIdRole: return run.id;
    case DetailRole: return HistoryText::runDetail(run);
    case WhenRole: return HistoryText::when(run.startedAt, now);
    case CountsRole: return HistoryText::runCounts(run);
    case FailedRole: return run.failedCount > 0;
    case IncompleteRole: return run.incomplete;
    // A run counts as running until it has an end time; this is separate from `incomplete`.
    case RunningRole: return !run.endedAt.has_value();
    case SentenceRole: {
        // Repeats the row's texts as one sentence, skipping an empty detail so that no double
        // comma appears.
        QStringList parts{HistoryText::runTitle(run)};
        if (const QString detail = HistoryText::runDetail(run); !detail.isEmpty())
            parts << detail;
        parts << HistoryText::when(run.startedAt, now) << HistoryText::runCounts(run);
        if (run.incomplete)
            parts << u"incompleta"_s;
        return parts.join(u", "_s);
    }
    default: break;
    }
    return {};
}

QHash<int, QByteArray> HistoryRunsModel::roleNames() const
{
    return {
            {RunIdRole, "runId"},           {TitleRole, "title"},
            {DetailRole, "detail"},         {WhenRole, "when"},
            {CountsRole, "counts"},         {FailedRole, "failed"},
            {IncompleteRole, "incomplete"}, {RunningRole, "running"},
            {SentenceRole, "sentence"},
    };
}

// ---------------------------------------------------------------------------
// HistoryLinesModel

namespace {
// Enough for a tall window scrolled back and forth; older blocks are read again.
constexpr int keptBlocks = 32;
} // namespace

// Takes one of three paths, from cheapest to dearest: same ids, the old ids with more at the end,
// or a different list. Only the last resets the model, which makes views lose their scroll and
// selection.
void HistoryLinesModel::setIds(std::vector<qint64> ids)
{
    if (ids == m_ids) {
        // The same rows; what they hold may have changed (a line restored).
        m_blocks.clear();
        m_readOrder.clear();
        // No roles are named, which tells views that all of them may have changed.
        if (!m_ids.empty())
            Q_EMIT dataChanged(index(0), index(int(m_ids.size()) - 1));
        return;
    }
    // Lines recorded at the end of the run on screen: rows added, the rest (and the scroll) kept.
    if (ids.size() > m_ids.size() && std::equal(m_ids.cbegin(), m_ids.cend(), ids.cbegin())) {
        // Also the path from an empty list to a filled one: `first` is then 0 and there is no
        // earlier block to drop.
        const int first = int(m_ids.size());
        beginInsertRows({}, first, int(ids.size()) - 1);
        m_ids = std::move(ids);
        // The last block read may have been short; it is read again with its new rows.
        if (first > 0)
            m_blocks.remove((first - 1) / blockSize);
        endInsertRows();
        return;
    }
    // Blocks are keyed by position, not by id, so after any other change the cached ones would
    // hold lines of other rows and must go.
    beginResetModel();
    m_ids = std::move(ids);
    m_blocks.clear();
    m_readOrder.clear();
    m_blocksRead = 0;
    endResetModel();
}

// Finds a row's line through the block it falls in, so neighbouring rows share one journal read.
// With blocks of 50, row 120 is in block 2 (rows 100 to 149) at offset 20. Gives null for a row
// out of range, without a journal, or when the line can't be found.
const JournalLine *HistoryLinesModel::fetch(int row) const
{
    if (row < 0 || size_t(row) >= m_ids.size() || !m_journal)
        return nullptr;
    const int block = row / blockSize;
    auto found = m_blocks.constFind(block);
    if (found == m_blocks.cend()) {
        const auto first = m_ids.cbegin() + block * blockSize;
        // The last block is usually short; the minimum keeps its end within m_ids.
        const auto last = m_ids.cbegin() + std::min<size_t>(m_ids.size(), size_t(block + 1) * blockSize);
        QList<JournalLine> lines = m_journal->lines(std::vector<qint64>(first, last));
        ++m_blocksRead;
        // Room is made before the insertion, so `found` is taken after the removal and stays
        // valid. A cache hit doesn't touch m_readOrder, so the order is that of reading, not of
        // last use.
        if (m_readOrder.size() >= size_t(keptBlocks)) {
            m_blocks.remove(m_readOrder.front());
            m_readOrder.pop_front();
        }
        m_readOrder.push_back(block);
        found = m_blocks.insert(block, std::move(lines));
    }
    const int offset = row - block * blockSize;
    const QList<JournalLine> &lines = found.value();
    // A line gone from the file meanwhile reads as nothing.
    if (offset < lines.size() && lines.at(offset).id == m_ids[size_t(row)])
        return &lines.at(offset);
    // When the journal returns fewer lines than asked, those after the gap sit at lower offsets,
    // so the id is searched for in the whole block before giving up.
    const auto same = std::find_if(lines.cbegin(), lines.cend(),
                                   [&](const JournalLine &line) { return line.id == m_ids[size_t(row)]; });
    // The pointer leads into the cached block; use it at once and don't keep it across another
    // fetch or a setIds, which may drop that block.
    return same == lines.cend() ? nullptr : &*same;
}

const JournalLine *HistoryLinesModel::lineAt(int row) const
{
    return fetch(row);
}

// Searches the ids in memory first, so at most one block is read, the one holding the line. The
// pointer is as short-lived as the one from fetch.
const JournalLine *HistoryLinesModel::lineById(qint64 id) const
{
    const auto found = std::find(m_ids.cbegin(), m_ids.cend(), id);
    return found == m_ids.cend() ? nullptr : fetch(int(found - m_ids.cbegin()));
}

int HistoryLinesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

QVariant HistoryLinesModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // Answered from m_ids before any fetch, so asking for ids reads nothing from the journal and
    // works even for a line that is gone.
    if (role == LineIdRole)
        return m_ids[size_t(index.row())];
    const JournalLine *line = fetch(index.row());
    // The row of a missing line stays in the list and gives empty values, which keeps the row
    // count equal to the number of ids.
    if (!line)
        return {};
    const UploadStatus::Kind status = HistoryText::status(*line);
    switch (role) {
    case Qt::DisplayRole:
    case LabelRole: return HistoryText::label(*line);
    case RepositoryRole: return line->repository;
    case StatusRole: return int(status);
    case StatusWordRole: return HistoryText::outcomeWord(*line);
    case SymbolRole: return UploadStatus::symbol(status);
    case ColorRoleRole: return UploadStatus::colorRole(status);
    case ChangeRole: return HistoryText::change(*line);
    case MessageRole: return line->message;
    // The time here is absolute, so this model needs no counterpart to refreshTimes.
    case WhenRole: return HistoryText::absoluteTime(line->at);
    case CanRestoreRole: return restoreDescription(*line).has_value();
    // Only the two secret kinds explain why they can't be restored; every other kind gives an
    // empty text, even when CanRestoreRole is false.
    case RefusalRole:
        return line->what == JournalLine::What::secret || line->what == JournalLine::What::organizationSecret
                ? restoreRefusal(*line)
                : QString();
    case SentenceRole: {
        // Starts with outcome, label and repository, as in "outcome: entorno «production» en
        // repository", then adds the change and the message when there are any, and the time last.
        QStringList parts{HistoryText::outcomeWord(*line) + u": "_s + HistoryText::label(*line) + u" en "_s
                          + line->repository};
        if (const QString change = HistoryText::change(*line); !change.isEmpty())
            parts << change;
        if (!line->message.isEmpty())
            parts << line->message;
        parts << HistoryText::absoluteTime(line->at);
        return parts.join(u". "_s);
    }
    default: break;
    }
    return {};
}

// QML delegates bind to these names, so renaming one here means changing them too. DisplayRole has
// no entry, although data() answers it like LabelRole.
QHash<int, QByteArray> HistoryLinesModel::roleNames() const
{
    return {
            {LineIdRole, "lineId"},       {RepositoryRole, "repository"}, {LabelRole, "label"},
            {StatusRole, "status"},       {StatusWordRole, "statusWord"}, {SymbolRole, "symbol"},
            {ColorRoleRole, "colorRole"}, {ChangeRole, "change"},         {MessageRole, "message"},
            {WhenRole, "when"},           {CanRestoreRole, "canRestore"}, {RefusalRole, "refusal"},
            {SentenceRole, "sentence"},
    };
}

} // namespace talvora
