#include "uploadviewmodel.h"

#include "ui/upload/uploadstatus.h"

#include "model/secretnames.h"

namespace talvora {

using Kind = UploadResult::Status::Kind;

// ---------------------------------------------------------------------------
// UploadRowsModel

void UploadRowsModel::setUploads(const QList<RepositoryUpload> &uploads)
{
    using RowKind = Row::Kind;
    QList<Row> rows;
    for (const RepositoryUpload &upload : uploads) {
        rows.append({RowKind::repository, upload.repository, {}, UploadStatus::of(upload), {}, {}, true, true, {}, {}});
        if (upload.error) {
            rows.append({RowKind::error,
                         upload.repository,
                         {},
                         UploadStatus::Failed,
                         {},
                         *upload.error,
                         true,
                         true,
                         {},
                         {}});
            continue;
        }
        for (qsizetype i = 0; i < upload.results.size(); ++i) {
            const UploadResult &line = upload.results[i];
            rows.append({RowKind::line, upload.repository, line.id, UploadStatus::of(line.status.kind), line.name,
                         line.status.message, i == 0, i == upload.results.size() - 1, line.item,
                         line.status.isFailed() ? QString() : line.detail});
        }
    }
    bool secrets = false, variables = false;
    for (const Row &row : rows) {
        secrets = secrets || (row.kind == RowKind::line && row.item == UploadResult::Item::secret);
        variables = variables || (row.kind == RowKind::line && row.item == UploadResult::Item::variable);
    }
    if (m_mixedKinds != (secrets && variables)) {
        m_mixedKinds = secrets && variables;
        if (m_removal && !m_rows.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {Qt::DisplayRole, NameRole});
    }
    syncRows(m_rows, rows, [](const Row &row) {
        return row.repository + QChar(0x1f) + QString::number(int(row.kind)) + row.line.toString(QUuid::WithoutBraces);
    });
}

void UploadRowsModel::setRemoval(bool removal)
{
    if (m_removal == removal)
        return;
    m_removal = removal;
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {StatusWordRole, Qt::DisplayRole, NameRole});
}

QString UploadRowsModel::lineName(const Row &row) const
{
    return m_removal && m_mixedKinds ? UploadStatus::itemName(row.item, row.name) : row.name;
}

int UploadRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant UploadRowsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows[index.row()];
    switch (role) {
    case KindRole:
        switch (row.kind) {
        case Row::Kind::repository: return QStringLiteral("repository");
        case Row::Kind::error: return QStringLiteral("error");
        case Row::Kind::line: return QStringLiteral("line");
        }
        return {};
    case Qt::DisplayRole:
        return row.kind == Row::Kind::line     ? lineName(row)
                : row.kind == Row::Kind::error ? row.message
                                               : row.repository;
    case RepositoryRole: return row.repository;
    case StatusRole: return int(row.status);
    case SymbolRole: return UploadStatus::symbol(row.status);
    case ColorRoleRole: return UploadStatus::colorRole(row.status);
    case NameRole: return lineName(row);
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
    m_pauseTicker.setInterval(1000);
    connect(&m_pauseTicker, &QTimer::timeout, this, &UploadViewModel::pauseChanged);
}

void UploadViewModel::attach()
{
    // The sheet follows the engine alone: it knows nothing of the state.
    UploadEngine *e = engine();
    connect(e, &UploadEngine::uploadsChanged, this, &UploadViewModel::uploadsChanged);
    connect(e, &UploadEngine::isUploadingChanged, this, &UploadViewModel::uploadingChanged);
    connect(e, &UploadEngine::uploadSetNameChanged, this, &UploadViewModel::runChanged);
    connect(e, &UploadEngine::uploadDestinationChanged, this, &UploadViewModel::runChanged);
    connect(e, &UploadEngine::uploadResumesAtChanged, this, &UploadViewModel::resumesAtChanged);
    connect(e, &UploadEngine::stoppingChanged, this, &UploadViewModel::runChanged);
    connect(e, &UploadEngine::runKindChanged, this, &UploadViewModel::runKindChanged);
    m_wasUploading = e->isUploading();
    m_rows.setRemoval(isRemoval());
    uploadsChanged();
    resumesAtChanged();
}

void UploadViewModel::resumesAtChanged()
{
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

void UploadViewModel::runKindChanged()
{
    m_rows.setRemoval(isRemoval());
    Q_EMIT runChanged();
}

bool UploadViewModel::isRemoval() const
{
    return engine() && engine()->isRemoval();
}

void UploadViewModel::uploadsChanged()
{
    m_rows.setUploads(engine()->uploads());
    Q_EMIT runChanged();
}

void UploadViewModel::uploadingChanged()
{
    const bool uploading = engine()->isUploading();
    if (m_wasUploading && !uploading && m_active) {
        if (engine()->failedRepositories().isEmpty())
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
    if (engine() && !engine()->failedRepositories().isEmpty())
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

QString UploadViewModel::setName() const
{
    return engine() ? engine()->uploadSetName() : QString();
}

QString UploadViewModel::destination() const
{
    return engine() ? engine()->uploadDestination() : QString();
}

UploadViewModel::Counts UploadViewModel::counts(const QList<RepositoryUpload> &uploads)
{
    Counts c;
    for (const RepositoryUpload &upload : uploads) {
        for (const UploadResult &line : upload.results) {
            ++c.total;
            switch (line.status.kind) {
            case Kind::pending:
            case Kind::running: continue;
            case Kind::created: ++c.created; break;
            case Kind::updated: ++c.updated; break;
            case Kind::failed: ++c.failed; break;
            case Kind::removed: ++c.removed; break;
            case Kind::absent: ++c.absent; break;
            }
            ++c.finished;
        }
    }
    return c;
}

int UploadViewModel::progressValue() const
{
    return engine() ? counts(engine()->uploads()).finished : 0;
}

int UploadViewModel::progressTotal() const
{
    const int total = engine() ? counts(engine()->uploads()).total : 0;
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
    const Counts c = counts(uploads);
    QStringList parts{repositoryCountText(uploads.size())};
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
    if (c.failed > 0)
        parts.append(QString::number(c.failed) + QStringLiteral(" con error"));
    return parts.join(QStringLiteral(" · "));
}

QString UploadViewModel::summaryText() const
{
    return engine() ? summaryText(engine()->uploads(), engine()->isUploading()) : QString();
}

bool UploadViewModel::showRetry() const
{
    return engine() && !engine()->isUploading() && !engine()->failedRepositories().isEmpty();
}

QString UploadViewModel::retryTitle() const
{
    const qsizetype failed = engine() ? engine()->failedRepositories().size() : 0;
    return QStringLiteral("Reintentar ") + repositoryCountText(failed);
}

bool UploadViewModel::canStop() const
{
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
    return state() && !engine()->isUploading() && engine()->uploadSetID()
            && state()->hasPreset(*engine()->uploadSetID())
            && problems(state()->preset(*engine()->uploadSetID())).isEmpty();
}

void UploadViewModel::checkOnGitHub()
{
    if (!canCheckOnGitHub())
        return;
    const QUuid id = *engine()->uploadSetID();
    navigation()->setShowUploadSheet(false);
    navigation()->setPath({Route::set(id), Route::githubStatus(id)});
}

} // namespace talvora
