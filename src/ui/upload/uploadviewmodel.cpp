/*
 * Turns the engine's run into what the progress sheet shows: a flat list of rows, running counts,
 * and texts derived from both. Engine signals drive it. A change to one repository replaces that
 * repository's panel and its share of the counts, while any other change rebuilds the rows and
 * counts together. After either, runChanged makes the bound properties read again from the engine
 * and the kept counts. A rate-limit pause adds a one-second ticker for the countdown. User actions
 * go the other way, to the engine (stop, retry) or to the navigation (close, GitHub check,
 * history), behind guards that tolerate a missing engine or state.
 */
#include "uploadviewmodel.h"

#include "ui/upload/uploadstatus.h"

#include "model/secretnames.h"

namespace talvora {

using Kind = UploadResult::Status::Kind;

// ---------------------------------------------------------------------------
// UploadRowsModel

QList<UploadRow> UploadRowsModel::panelRows(const RepositoryUpload &upload)
{
    using RowKind = Row::Kind;
    QList<Row> rows;
    // An error on the repository replaces its lines, so the panel has two rows then, and otherwise
    // one header plus one row per line.
    rows.reserve(1 + (upload.error ? 1 : upload.results.size()));
    // The empty line id is enough here: key() pairs it with the row kind, and a panel holds at
    // most one header and one error row. The trailing {} for the item is the enum's zero value,
    // not the member's default, so the item means something for line rows alone.
    rows.append({RowKind::repository, upload.repository, {}, UploadStatus::of(upload), {}, {}, true, true, {}, {}});
    if (upload.error) {
        rows.append(
                {RowKind::error, upload.repository, {}, UploadStatus::Failed, {}, *upload.error, true, true, {}, {}});
        return rows;
    }
    for (qsizetype i = 0; i < upload.results.size(); ++i) {
        const UploadResult &line = upload.results[i];
        // The first and last flags delimit the block of lines, not counting the header above it; a
        // single line gets both. A failed line drops its detail, leaving its message to explain
        // it.
        rows.append({RowKind::line, upload.repository, line.id, UploadStatus::of(line.status.kind), line.name,
                     line.status.message, i == 0, i == upload.results.size() - 1, line.item,
                     line.status.isFailed() ? QString() : line.detail});
    }
    return rows;
}

void UploadRowsModel::countKinds(const QList<Row> &rows, int sign)
{
    for (const Row &row : rows) {
        // Headers and errors carry a placeholder item that must not be counted. Steps are passed
        // over below, since they do not affect whether names need their kind.
        if (row.kind != Row::Kind::line)
            continue;
        if (row.item == UploadResult::Item::secret)
            m_secretLines += sign;
        else if (row.item == UploadResult::Item::variable)
            m_variableLines += sign;
    }
}

void UploadRowsModel::kindsCounted()
{
    // Whether a line's name includes its kind depends on the whole run, so one repository's change
    // can alter the names in all the others. They are announced just when the mix flips, and just
    // in a removal, because lineName ignores the mix otherwise. Call this after the panels have
    // changed, so the notice concerns the rows now in the model.
    const bool mixed = m_secretLines > 0 && m_variableLines > 0;
    if (m_mixedKinds == mixed)
        return;
    m_mixedKinds = mixed;
    if (m_removal)
        allRowsChanged({Qt::DisplayRole, NameRole});
}

void UploadRowsModel::setUploads(const QList<RepositoryUpload> &uploads)
{
    QList<Panel> panels;
    panels.reserve(uploads.size());
    // All panels are replaced, so the counts restart from zero instead of subtracting the old
    // rows.
    m_secretLines = m_variableLines = 0;
    for (const RepositoryUpload &upload : uploads) {
        panels.append({upload.repository, panelRows(upload)});
        countKinds(panels.constLast().rows, 1);
    }
    setPanels(panels);
    kindsCounted();
}

void UploadRowsModel::setUpload(qsizetype index, const RepositoryUpload &upload)
{
    const QList<Row> rows = panelRows(upload);
    // The old rows must be subtracted while the model still holds them; after setPanel they could
    // no longer be counted out, and the totals would drift. With 2 secret lines before and 3
    // after, the count goes -2, then +3.
    countKinds(panel(index).rows, -1);
    countKinds(rows, 1);
    setPanel(index, rows);
    kindsCounted();
}

void UploadRowsModel::insertUpload(qsizetype index, const RepositoryUpload &upload)
{
    const QList<Row> rows = panelRows(upload);
    countKinds(rows, 1);
    insertPanel(index, {upload.repository, rows});
    kindsCounted();
}

void UploadRowsModel::removeUpload(qsizetype index)
{
    // Counted out before the removal, because the panel at this index is gone, or is another
    // repository's, afterwards.
    countKinds(panel(index).rows, -1);
    removePanel(index);
    kindsCounted();
}

void UploadRowsModel::setRemoval(bool removal)
{
    if (m_removal == removal)
        return;
    m_removal = removal;
    // The flag feeds both the status word and lineName, so these roles are stale in existing rows.
    allRowsChanged({StatusWordRole, Qt::DisplayRole, NameRole});
}

QString UploadRowsModel::lineName(const Row &row) const
{
    return m_removal && m_mixedKinds ? UploadStatus::itemName(row.item, row.name) : row.name;
}

QVariant UploadRowsModel::rowData(const Row &row, int role) const
{
    switch (role) {
    case KindRole:
        switch (row.kind) {
        case Row::Kind::repository: return QStringLiteral("repository");
        case Row::Kind::error: return QStringLiteral("error");
        case Row::Kind::line: return QStringLiteral("line");
        }
        return {};
    // The plain text of a row: a line's name, the error's message or the header's repository.
    case Qt::DisplayRole:
        return row.kind == Row::Kind::line     ? lineName(row)
                : row.kind == Row::Kind::error ? row.message
                                               : row.repository;
    case RepositoryRole: return row.repository;
    case StatusRole: return int(row.status);
    case SymbolRole: return UploadStatus::symbol(row.status);
    case ColorRoleRole: return UploadStatus::colorRole(row.status);
    case NameRole: return lineName(row);
    // An error row also keeps its text in message, but gives it out through ErrorRole, so a
    // delegate can tell a line's message from a repository's error.
    case MessageRole: return row.kind == Row::Kind::line ? row.message : QString();
    case StatusWordRole:
        if (row.kind != Row::Kind::line)
            return QString();
        return UploadStatus::word(row.status, row.item, m_removal);
    case ErrorRole: return row.kind == Row::Kind::error ? row.message : QString();
    case DetailRole: return row.detail;
    case FirstRole: return row.first;
    case LastRole: return row.last;
    default: return {};
    }
}

QHash<int, QByteArray> UploadRowsModel::roleNames() const
{
    // These names are what QML delegates bind to. Qt::DisplayRole is left out, so it is reached by
    // role number, not by a name.
    return {
            {KindRole, "kind"},       {RepositoryRole, "repository"}, {StatusRole, "status"},
            {SymbolRole, "symbol"},   {ColorRoleRole, "colorRole"},   {NameRole, "name"},
            {MessageRole, "message"}, {StatusWordRole, "statusWord"}, {ErrorRole, "error"},
            {DetailRole, "detail"},   {FirstRole, "first"},           {LastRole, "last"},
    };
}

// ---------------------------------------------------------------------------
// UploadViewModel

UploadViewModel::UploadViewModel(QObject *parent) : ViewModel(parent)
{
    // Each tick changes no state: it announces pauseText, which is then worked out again from the
    // clock. followResumesAt starts and stops the timer.
    m_pauseTicker.setInterval(1000);
    connect(&m_pauseTicker, &QTimer::timeout, this, &UploadViewModel::pauseChanged);
}

void UploadViewModel::attach()
{
    // The sheet follows the engine alone: it knows nothing of the state.
    UploadEngine *e = engine();
    connect(e, &UploadEngine::uploadChanged, this, &UploadViewModel::followUpload);
    connect(e, &UploadEngine::uploadsChanged, this, &UploadViewModel::followUploads);
    connect(e, &UploadEngine::isUploadingChanged, this, &UploadViewModel::followUploading);
    connect(e, &UploadEngine::uploadSetNameChanged, this, &UploadViewModel::runChanged);
    connect(e, &UploadEngine::uploadDestinationChanged, this, &UploadViewModel::runChanged);
    connect(e, &UploadEngine::uploadResumesAtChanged, this, &UploadViewModel::followResumesAt);
    connect(e, &UploadEngine::stoppingChanged, this, &UploadViewModel::runChanged);
    connect(e, &UploadEngine::runKindChanged, this, &UploadViewModel::followRunKind);
    // Taken from the engine before any signal arrives, so that attaching in the middle of a run
    // still recognises its end, and attaching after one does not signal it again.
    m_wasUploading = e->isUploading();
    // Set before the rows are filled, so they get the removal wording from the start.
    m_rows.setRemoval(isRemoval());
    followUploads();
    followResumesAt();
}

void UploadViewModel::followResumesAt()
{
    // Starting a timer that already runs restarts its interval, so a new resume time also begins a
    // fresh second. The signals below are sent at once, without waiting for the first tick.
    if (isPaused())
        m_pauseTicker.start();
    else
        m_pauseTicker.stop();
    Q_EMIT pauseChanged();
    Q_EMIT runChanged(); // canClose
}

bool UploadViewModel::isPaused() const
{
    return engine() && engine()->uploadResumesAt().has_value();
}

QString UploadViewModel::countdownText(std::chrono::milliseconds left)
{
    // Adding 999 before the integer division rounds up: 61001 ms gives 62 s, shown as 1:02, while
    // exactly 60000 ms stays 1:00. A negative time left ends at 0. Minutes do not roll over into
    // hours, so an hour reads 60:00.
    const qint64 seconds = std::max<qint64>(0, (left.count() + 999) / 1000);
    return QString::number(seconds / 60) + QLatin1Char(':')
            + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString UploadViewModel::pauseText(std::chrono::milliseconds left)
{
    return QStringLiteral("GitHub pidió esperar: se reanuda en ") + countdownText(left) + QLatin1Char('.');
}

QString UploadViewModel::pauseText() const
{
    // isPaused() also guarantees an engine and a resume time, which the dereference below relies
    // on.
    if (!isPaused() || !services())
        return {};
    const QDateTime now = services()->clock().now();
    return pauseText(std::chrono::milliseconds(now.msecsTo(*engine()->uploadResumesAt())));
}

void UploadViewModel::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
}

void UploadViewModel::followRunKind()
{
    // The rows keep their own copy of the removal flag, so it must be updated along with the
    // properties that runChanged refreshes.
    m_rows.setRemoval(isRemoval());
    Q_EMIT runChanged();
}

bool UploadViewModel::isRemoval() const
{
    return engine() && engine()->isRemoval();
}

void UploadViewModel::followUpload(qsizetype index)
{
    const QList<RepositoryUpload> &uploads = engine()->uploads();
    // Only a repository of the run the sheet already shows; anything else waits for the whole list.
    if (m_rows.panelCount() != uploads.size() || index < 0 || index >= uploads.size()
        || m_rows.panel(index).key != uploads[index].repository)
        return;
    const RepositoryUpload &upload = uploads[index];
    m_rows.setUpload(index, upload);
    // Swaps this repository's old share for its new one, without visiting the others. If it goes
    // from 1 to 2 finished lines of 3, the total loses {3, 1} and gains {3, 2}. The index is valid
    // in both lists because followUploads fills them together with the panels, whose number was
    // checked above.
    m_counts -= m_repositoryCounts[index];
    m_repositoryCounts[index] = counts(upload);
    m_counts += m_repositoryCounts[index];
    const bool failed = UploadEngine::failedCount(upload) > 0;
    // Moves by +1 when the repository starts to fail, by -1 when it no longer does, and by 0 when
    // nothing changed, so further failed lines in it do not count again.
    m_failedRepositories += int(failed) - int(m_repositoryFailed[index]);
    m_repositoryFailed[index] = failed;
    // Set just on this path: after the early return above, the flag is left alone so that
    // followUploads can rebuild the whole list.
    m_changeHandled = true;
}

void UploadViewModel::followUploads()
{
    // Reads and clears the flag in one step, so it spares one rebuild and the next uploadsChanged
    // without a handled change starts from scratch. Rows and counts are rebuilt together, since
    // followUpload takes their indexes to match.
    if (!std::exchange(m_changeHandled, false)) {
        m_rows.setUploads(engine()->uploads());
        countAll();
    }
    Q_EMIT runChanged();
}

void UploadViewModel::countAll()
{
    const QList<RepositoryUpload> &uploads = engine()->uploads();
    m_repositoryCounts.clear();
    m_repositoryFailed.clear();
    m_counts = {};
    m_failedRepositories = 0;
    for (const RepositoryUpload &upload : uploads) {
        m_repositoryCounts.append(counts(upload));
        m_counts += m_repositoryCounts.constLast();
        m_repositoryFailed.append(UploadEngine::failedCount(upload) > 0);
        // The bool adds 0 or 1.
        m_failedRepositories += m_repositoryFailed.constLast();
    }
}

void UploadViewModel::followUploading()
{
    const bool uploading = engine()->isUploading();
    // Signals on the change from running to ended, and just while the sheet is shown. The choice
    // rests on the kept failure count, so the last line's change has to be followed before this
    // runs.
    if (m_wasUploading && !uploading && m_active) {
        if (m_failedRepositories == 0)
            services()->haptics().success();
        else
            services()->haptics().error();
    }
    m_wasUploading = uploading;
    Q_EMIT runChanged();
}

bool UploadViewModel::isUploading() const
{
    return engine() && engine()->isUploading();
}

QString UploadViewModel::title() const
{
    if (!isUploading())
        return QStringLiteral("Terminado");
    return isRemoval() ? QStringLiteral("Eliminando…") : QStringLiteral("Aplicando…");
}

UploadViewModel::Outcome UploadViewModel::outcome() const
{
    if (isUploading())
        return Running;
    // Tested after the running state, so failures during a run do not show as its outcome until it
    // ends.
    if (engine() && m_failedRepositories > 0)
        return Failures;
    return Success;
}

QString UploadViewModel::outcomeSymbol() const
{
    switch (outcome()) {
    case Running: return isRemoval() ? QStringLiteral("trash.circle.fill") : QStringLiteral("paperplane.circle.fill");
    case Failures: return QStringLiteral("exclamationmark.circle.fill");
    case Success: break;
    }
    return QStringLiteral("checkmark.circle.fill");
}

QString UploadViewModel::presetName() const
{
    return engine() ? engine()->uploadSetName() : QString();
}

QString UploadViewModel::destination() const
{
    return engine() ? engine()->uploadDestination() : QString();
}

UploadViewModel::Counts &UploadViewModel::Counts::operator+=(const Counts &other)
{
    // Must cover the same fields as operator-=: followUpload subtracts and adds these shares over
    // and over, so a field present in one alone would drift.
    total += other.total;
    finished += other.finished;
    created += other.created;
    updated += other.updated;
    failed += other.failed;
    removed += other.removed;
    absent += other.absent;
    unchanged += other.unchanged;
    unavailable += other.unavailable;
    return *this;
}

UploadViewModel::Counts &UploadViewModel::Counts::operator-=(const Counts &other)
{
    total -= other.total;
    finished -= other.finished;
    created -= other.created;
    updated -= other.updated;
    failed -= other.failed;
    removed -= other.removed;
    absent -= other.absent;
    unchanged -= other.unchanged;
    unavailable -= other.unavailable;
    return *this;
}

UploadViewModel::Counts UploadViewModel::counts(const RepositoryUpload &upload)
{
    Counts c;
    for (const UploadResult &line : upload.results) {
        ++c.total;
        switch (line.status.kind) {
        case Kind::pending:
        // This continues the for loop, not the switch, and so skips the finished count below.
        // Lines that are created, failed and running give total 3, finished 2, created 1 and
        // failed 1. Just the lines are read here; an error on the repository itself adds nothing.
        case Kind::running: continue;
        case Kind::created: ++c.created; break;
        case Kind::updated: ++c.updated; break;
        case Kind::failed: ++c.failed; break;
        case Kind::removed: ++c.removed; break;
        case Kind::absent: ++c.absent; break;
        case Kind::unchanged:
        case Kind::alwaysOn: ++c.unchanged; break;
        case Kind::unavailable: ++c.unavailable; break;
        }
        ++c.finished;
    }
    return c;
}

UploadViewModel::Counts UploadViewModel::counts(const QList<RepositoryUpload> &uploads)
{
    Counts c;
    for (const RepositoryUpload &upload : uploads)
        c += counts(upload);
    return c;
}

int UploadViewModel::progressValue() const
{
    return engine() ? m_counts.finished : 0;
}

int UploadViewModel::progressTotal() const
{
    const int total = engine() ? m_counts.total : 0;
    // Never below 1, so an empty run shows 0 of 1 and the progress bar has no zero-length range.
    return total < 2 ? 1 : total;
}

QString UploadViewModel::repositoryCountText(qsizetype count)
{
    if (count == 1)
        return QStringLiteral("1 repositorio");
    return QString::number(count) + QStringLiteral(" repositorios");
}

QString UploadViewModel::summaryText(const QList<RepositoryUpload> &uploads, bool isUploading)
{
    return summaryText(counts(uploads), uploads.size(), isUploading);
}

QString UploadViewModel::summaryText(const Counts &c, qsizetype repositories, bool isUploading)
{
    // Zero counts are left out. Two repositories with 3 of 5 lines finished, 2 created and 1
    // failed read "2 repositorios · 3 de 5 · 2 creado(s) · 1 con error"; once the run has ended,
    // the "3 de 5" part goes away.
    QStringList parts{repositoryCountText(repositories)};
    if (isUploading)
        parts.append(QString::number(c.finished) + QStringLiteral(" de ") + QString::number(c.total));
    if (c.created > 0)
        parts.append(QString::number(c.created) + QStringLiteral(" creado(s)"));
    if (c.updated > 0)
        parts.append(QString::number(c.updated) + QStringLiteral(" actualizado(s)"));
    if (c.removed > 0)
        parts.append(QString::number(c.removed) + QStringLiteral(" eliminado(s)"));
    if (c.absent > 0)
        parts.append(QString::number(c.absent) + QStringLiteral(" no existía(n)"));
    if (c.unchanged > 0)
        parts.append(QString::number(c.unchanged) + QStringLiteral(" sin cambios"));
    if (c.unavailable > 0)
        parts.append(QString::number(c.unavailable) + QStringLiteral(" no disponible(s)"));
    if (c.failed > 0)
        parts.append(QString::number(c.failed) + QStringLiteral(" con error"));
    return parts.join(QStringLiteral(" · "));
}

QString UploadViewModel::summaryText() const
{
    // Uses the kept counts, so reading the property again after each change does not walk through
    // the lines.
    return engine() ? summaryText(m_counts, engine()->uploads().size(), engine()->isUploading()) : QString();
}

bool UploadViewModel::showRetry() const
{
    return engine() && !engine()->isUploading() && m_failedRepositories > 0;
}

QString UploadViewModel::retryTitle() const
{
    // Counts repositories, not lines: one with three failed lines is "1 repositorio".
    return QStringLiteral("Reintentar ") + repositoryCountText(engine() ? m_failedRepositories : 0);
}

bool UploadViewModel::canStop() const
{
    // isUploading() is false without an engine, so the second test can use it directly.
    return isUploading() && !engine()->isStopping();
}

void UploadViewModel::close()
{
    // While paused the run goes on behind the preset list's banner.
    if (engine() && canClose())
        navigation()->setShowUploadSheet(false);
}

void UploadViewModel::stop()
{
    if (canStop())
        engine()->stop();
}

void UploadViewModel::retry()
{
    if (engine())
        engine()->retryFailed(); // runs on by itself; the sheet follows the state
}

bool UploadViewModel::canCheckOnGitHub() const
{
    // The order matters: the run's preset id must exist before it is dereferenced, and the preset
    // must be known to the state before it is fetched. A preset for which readProblems reports
    // anything cannot be checked.
    return state() && !engine()->isUploading() && engine()->uploadSetID()
            && state()->hasPreset(*engine()->uploadSetID())
            && readProblems(state()->preset(*engine()->uploadSetID())).isEmpty();
}

void UploadViewModel::checkOnGitHub()
{
    if (!canCheckOnGitHub())
        return;
    // Copied before navigating, so both routes name the same preset. The new path replaces the
    // current one and places the status page on top of the preset's page.
    const QUuid id = *engine()->uploadSetID();
    navigation()->setShowUploadSheet(false);
    navigation()->setPath({Route::set(id), Route::githubStatus(id)});
}

bool UploadViewModel::canOpenHistory() const
{
    // Without uploads there has been no run for the history to open on.
    return state() && !engine()->isUploading() && !engine()->uploads().isEmpty();
}

void UploadViewModel::openHistory()
{
    if (!canOpenHistory())
        return;
    navigation()->setShowUploadSheet(false);
    navigation()->setPath({Route::latestRun()});
}

} // namespace talvora
