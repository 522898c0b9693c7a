/*
 * Turns filter edits, journal changes and user actions into one re-read of the journal. Setters
 * write m_filter. refresh() copies it to m_applied, reloads presets, runs and the open run's lines
 * from that copy, then signals, so lists, empty text and export agree while typing is still
 * pending. Timers lead to refresh() too, and it stops the pending ones. Restore and export are
 * two-step flows that outlive the call that starts them, so both guard against the view model
 * being destroyed meanwhile. attach() must run first, since it hands the models their clock and
 * journal.
 */
#include "historyviewmodel.h"

#include "app/journal/restore.h"
#include "model/records.h"
#include "ui/history/historyexport.h"

#include <QHash>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace talvora {

// Both single-shot timers end in refresh() but are started differently: typed() restarts
// m_debounce at each edit, while the journal's handler lets a running m_changed finish. The
// repeating 30-second timer reads nothing from the journal; it has the runs model renew its
// relative times.
HistoryViewModel::HistoryViewModel(QObject *parent) : ViewModel(parent)
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    connect(&m_debounce, &QTimer::timeout, this, &HistoryViewModel::refresh);
    m_changed.setSingleShot(true);
    m_changed.setInterval(250);
    connect(&m_changed, &QTimer::timeout, this, &HistoryViewModel::refresh);
    m_clockTimer.setInterval(30'000);
    connect(&m_clockTimer, &QTimer::timeout, &m_runs, &HistoryRunsModel::refreshTimes);
}

// Null until there is a state, which callers that can run before attach() check for.
Journal *HistoryViewModel::journal() const
{
    return state() ? &state()->journal() : nullptr;
}

void HistoryViewModel::attach()
{
    Journal *j = journal();
    m_runs.setClock(&services()->clock());
    m_lines.setClock(&services()->clock());
    m_lines.setJournal(j);
    // A running timer is not restarted, or a run recording faster than every 250 ms would hold the
    // refresh back until it ended. Changes at 0, 100 and 200 ms give one refresh at 250 ms.
    connect(j, &Journal::changed, this, [this] {
        if (!m_changed.isActive())
            m_changed.start();
    });
    m_clockTimer.start();
    refresh();
}

// ---- Filters ----

void HistoryViewModel::typed()
{
    // The bound properties follow at once; only the journal read waits. Restarting the timer moves
    // the deadline: edits at 0, 150 and 300 ms refresh once, at 500 ms.
    Q_EMIT filterChanged();
    m_debounce.start();
}

void HistoryViewModel::setRepositoryFilter(const QString &text)
{
    if (m_filter.repository == text)
        return;
    m_filter.repository = text;
    typed();
}

void HistoryViewModel::setNameFilter(const QString &text)
{
    if (m_filter.name == text)
        return;
    m_filter.name = text;
    typed();
}

void HistoryViewModel::setSearch(const QString &text)
{
    if (m_filter.search == text)
        return;
    m_filter.search = text;
    typed();
}

QString HistoryViewModel::presetId() const
{
    return m_filter.presetId ? uuidText(*m_filter.presetId) : QString();
}

void HistoryViewModel::setPresetId(const QString &id)
{
    // A route for every preset carries the null id.
    std::optional<QUuid> chosen = id.isEmpty() ? std::nullopt : uuidFromText(id);
    // Folding the null id into "no preset" lets the comparison below see both as the same choice,
    // and keeps presetIndex() at 0.
    if (chosen && chosen->isNull())
        chosen.reset();
    if (m_filter.presetId == chosen)
        return;
    m_filter.presetId = chosen;
    Q_EMIT filterChanged();
    // A choice is no typing: the lists follow at once.
    m_debounce.stop();
    // With no state yet the choice is just kept in m_filter, and the refresh in attach() applies
    // it. Otherwise refresh() takes the whole filter, including text still waiting for the pause,
    // which is why the timer can be stopped.
    if (state())
        refresh();
}

// The order must match presetIndex() and setPresetIndex(): entry 0 is every preset, entry i + 1 is
// m_presets[i], and a chosen preset missing from the journal comes last. With three presets known,
// that extra entry is number 4.
QStringList HistoryViewModel::presetNames() const
{
    QStringList names{u"Todos los presets"_s};
    for (const auto &[id, name] : m_presets)
        names << (name.isEmpty() ? u"Sin nombre"_s : name);
    // A preset the route names but no run of the journal does yet.
    if (m_filter.presetId && !knowsChosenPreset()) {
        const QString name = state() && state()->hasPreset(*m_filter.presetId)
                ? state()->preset(*m_filter.presetId).name
                : QString();
        names << (name.isEmpty() ? u"Este preset"_s : name);
    }
    return names;
}

bool HistoryViewModel::knowsChosenPreset() const
{
    return m_filter.presetId && std::any_of(m_presets.cbegin(), m_presets.cend(), [&](const auto &preset) {
               return preset.first == *m_filter.presetId;
           });
}

int HistoryViewModel::presetIndex() const
{
    if (!m_filter.presetId)
        return 0;
    for (int i = 0; i < m_presets.size(); ++i) {
        if (m_presets.at(i).first == *m_filter.presetId)
            return i + 1;
    }
    return int(m_presets.size()) + 1; // the entry added for it
}

void HistoryViewModel::setPresetIndex(int index)
{
    // The extra entry needs no handling: it exists only while its preset is chosen, so picking it
    // equals the current index.
    if (index == presetIndex() || index < 0 || index > m_presets.size())
        return;
    if (index == 0)
        setPresetId({});
    else if (index - 1 < m_presets.size())
        setPresetId(uuidText(m_presets.at(index - 1).first));
}

void HistoryViewModel::applyFilterNow()
{
    m_debounce.stop();
    refresh();
}

void HistoryViewModel::reload()
{
    refresh();
}

// Also serves as the flush for both timers: stopping them first avoids a second read for changes
// this one already covers.
void HistoryViewModel::refresh()
{
    Journal *j = journal();
    if (!j)
        return;
    m_debounce.stop();
    m_changed.stop();
    m_applied = m_filter;
    const auto presets = j->presets();
    if (presets != m_presets) {
        m_presets = presets;
        Q_EMIT presetsChanged();
        Q_EMIT filterChanged(); // the index moved with the list
    }
    // The new rows must be in place before the selection is checked, because rowOf() searches
    // them. An open run the filter now excludes is closed and its lines cleared; one still listed
    // has its lines read anew.
    m_runs.setRuns(j->runs(m_applied));
    if (m_selectedRunId != 0 && m_runs.rowOf(m_selectedRunId) < 0) {
        m_selectedRunId = 0;
        m_lines.setIds({});
        Q_EMIT selectedRunChanged();
    } else {
        refreshLines();
        Q_EMIT selectedRunChanged(); // its counts may have grown
    }
    Q_EMIT listChanged();
}

void HistoryViewModel::refreshLines()
{
    Journal *j = journal();
    // Uses m_applied, so opening a run during the typing pause shows lines under the same filter
    // as the runs beside it. setIds() also drops cached rows, so lines that changed are read
    // again.
    m_lines.setIds(j && m_selectedRunId != 0 ? j->lineIds(m_applied, m_selectedRunId) : std::vector<qint64>{});
}

// ---- Runs ----

void HistoryViewModel::selectRun(qint64 runId)
{
    // Only a listed run can be opened, as title, detail and notice are looked up in m_runs. 0
    // passes, to close the run.
    if (runId != 0 && m_runs.rowOf(runId) < 0)
        return;
    if (m_selectedRunId == runId)
        return;
    m_selectedRunId = runId;
    refreshLines();
    Q_EMIT selectedRunChanged();
}

void HistoryViewModel::selectNewestRun()
{
    if (!m_runs.runs().isEmpty())
        selectRun(m_runs.runs().constFirst().id);
}

QString HistoryViewModel::selectedRunTitle() const
{
    const int row = m_runs.rowOf(m_selectedRunId);
    return row < 0 ? QString() : HistoryText::runTitle(m_runs.runs().at(row));
}

QString HistoryViewModel::selectedRunDetail() const
{
    const int row = m_runs.rowOf(m_selectedRunId);
    if (row < 0)
        return {};
    const JournalRun &run = m_runs.runs().at(row);
    QStringList parts;
    if (const QString detail = HistoryText::runDetail(run); !detail.isEmpty())
        parts << detail;
    parts << HistoryText::when(run.startedAt, services()->clock().now()) << HistoryText::runCounts(run);
    return parts.join(u" · "_s);
}

QString HistoryViewModel::selectedRunNotice() const
{
    const int row = m_runs.rowOf(m_selectedRunId);
    if (row < 0)
        return {};
    const JournalRun &run = m_runs.runs().at(row);
    // Missing lines take precedence: a run both incomplete and without an end gets this notice
    // alone.
    if (run.incomplete)
        return u"Algunas líneas de esta ejecución no se registraron: puede que falten aquí."_s;
    if (!run.endedAt)
        return u"Esta ejecución no terminó de registrarse."_s;
    return {};
}

QString HistoryViewModel::emptyText() const
{
    // Judged by the applied filter, so the text explains the list on screen and not a filter still
    // being typed.
    return m_applied.isEmpty() ? u"Aún no hay ejecuciones registradas."_s : u"Nada coincide con el filtro."_s;
}

QString HistoryViewModel::unrecordedText() const
{
    const Journal *j = journal();
    const QStringList runs = j ? j->unrecordedRuns() : QStringList();
    if (runs.isEmpty())
        return {};
    return (runs.size() == 1 ? u"No se registró la ejecución "_s : u"No se registraron las ejecuciones "_s)
            + runs.join(u"; "_s) + u'.';
}

// ---- Restore ----

void HistoryViewModel::requestRestore(qint64 lineId)
{
    if (m_isRestoring)
        return;
    const JournalLine *line = m_lines.lineById(lineId);
    if (!line)
        return;
    if (const std::optional<QString> description = restoreDescription(*line)) {
        // Kept as a copy: the pointer leads into the lines model's block cache, which a refresh
        // empties while the question is still open.
        m_pendingRestore = *line;
        m_restoreConfirmationText = *description;
    } else {
        const QString refusal = restoreRefusal(*line);
        m_restoreFailed = true;
        m_restoreOutcome = refusal.isEmpty() ? u"Esta línea no se puede restaurar."_s : refusal;
    }
    Q_EMIT restoreChanged();
}

void HistoryViewModel::cancelRestore()
{
    if (!m_pendingRestore)
        return;
    m_pendingRestore.reset();
    Q_EMIT restoreChanged();
}

void HistoryViewModel::confirmRestore()
{
    if (!m_pendingRestore || m_isRestoring)
        return;
    // Emptying the pending line before starting means a second confirmation finds nothing to
    // restore. runRestore() emits restoreChanged on both its paths before it first waits, which
    // closes the question.
    JournalLine line = *std::exchange(m_pendingRestore, std::nullopt);
    runRestore(std::move(line)); // runs on; see runRestore
}

// The line is taken by value so that it lives in the coroutine's frame; a reference would dangle
// once confirmRestore() returns at the first suspension.
QCoro::Task<> HistoryViewModel::runRestore(JournalLine line)
{
    std::optional<GitHubClient> client = makeClient();
    Journal *j = journal();
    if (!client || !j) {
        m_restoreFailed = true;
        m_restoreOutcome = u"Conecta una cuenta de GitHub para restaurar."_s;
        Q_EMIT restoreChanged();
        co_return;
    }
    // The view model may be destroyed during the wait, so no member may be touched after co_await
    // until this pointer has been checked.
    const QPointer<HistoryViewModel> self(this);
    m_isRestoring = true;
    m_restoreOutcome.reset();
    Q_EMIT restoreChanged();

    const JournalLine done = co_await restoreLine(std::move(*client), *j, std::move(line));
    if (!self)
        co_return;
    m_isRestoring = false;
    m_restoreFailed = done.outcome == JournalLine::Outcome::failed;
    m_restoreOutcome = m_restoreFailed ? (done.message.isEmpty() ? u"GitHub no aceptó el cambio."_s : done.message)
                                       : u"El valor anterior se escribió de nuevo en GitHub."_s;
    Q_EMIT restoreChanged();
    // The restore's own run and line are in the journal now.
    refresh();
}

void HistoryViewModel::dismissRestoreOutcome()
{
    if (!m_restoreOutcome)
        return;
    m_restoreOutcome.reset();
    Q_EMIT restoreChanged();
}

QString HistoryViewModel::restoreOutcomeTitle() const
{
    if (!m_restoreOutcome)
        return {};
    return m_restoreFailed ? u"No se pudo restaurar"_s : u"Restaurado"_s;
}

// ---- Export ----

bool HistoryViewModel::canExport() const
{
    return services() && services()->fileSaver() && !m_isExporting && !isEmpty();
}

// Covers the filtered lines of all runs, not just the open one. Lines are read in blocks of 2000:
// 4500 ids make reads of 2000, 2000 and 500. Without a journal it returns early and leaves count
// untouched, so callers should initialise it.
QByteArray HistoryViewModel::exportBytes(bool json, int *count) const
{
    const Journal *j = journal();
    if (!j)
        return {};
    QHash<qint64, JournalRun> runs;
    for (const JournalRun &run : m_runs.runs())
        runs.insert(run.id, run);
    QList<HistoryExportLine> lines;
    const std::vector<qint64> ids = j->lineIds(m_applied);
    constexpr size_t block = 2000;
    for (size_t from = 0; from < ids.size(); from += block) {
        const std::vector<qint64> part(ids.cbegin() + from, ids.cbegin() + std::min(ids.size(), from + block));
        for (JournalLine &line : j->lines(part)) {
            // A run not on the list is asked of the journal once and then cached; if the journal
            // has none, an empty run stands in and the line is still exported.
            auto run = runs.constFind(line.runId);
            if (run == runs.cend())
                run = runs.insert(line.runId, j->run(line.runId).value_or(JournalRun{}));
            lines.append({std::move(line), run.value()});
        }
    }
    if (count)
        *count = int(lines.size());
    return json ? historyJson(lines) : historyCsv(lines);
}

void HistoryViewModel::startExport(bool json)
{
    TextFileSaver *saver = services() ? services()->fileSaver() : nullptr;
    if (!saver || m_isExporting)
        return;
    m_isExporting = true;
    m_exportMessage.clear();
    Q_EMIT exportChanged();
    // canExport depends on m_isExporting but is notified by listChanged, so both signals are
    // needed here and when the saver answers.
    Q_EMIT listChanged();
    const QString name = json ? u"historial.json"_s : u"historial.csv"_s;
    saver->present(this, name, [self = QPointer(this), json](const TextFileSaver::Outcome &outcome) {
        if (!self)
            return;
        // Cleared before the outcome is handled, because each branch below ends in exportChanged,
        // and the bindings then read the finished state.
        self->m_isExporting = false;
        Q_EMIT self->listChanged();
        if (outcome.error)
            self->setExportOutcome(*outcome.error, true);
        else if (outcome.file)
            self->exportTo(*outcome.file, json);
        else
            Q_EMIT self->exportChanged(); // cancelled
    });
}

void HistoryViewModel::exportTo(const QUrl &file, bool json)
{
    TextFileSaver *saver = services() ? services()->fileSaver() : nullptr;
    int count = 0;
    // The bytes are built after the file is chosen, so they follow the filter applied at that
    // moment, which a refresh may have changed while the dialog was open.
    const QByteArray bytes = exportBytes(json, &count);
    if (!saver || !saver->write(file, bytes)) {
        setExportOutcome(u"No se pudo guardar el archivo."_s, true);
        return;
    }
    setExportOutcome(count == 1 ? u"Exportada 1 línea."_s : u"Exportadas "_s + QString::number(count) + u" líneas."_s,
                     false);
}

void HistoryViewModel::setExportOutcome(const QString &message, bool failed)
{
    m_exportMessage = message;
    m_exportFailed = failed;
    Q_EMIT exportChanged();
}

} // namespace talvora
