#include "uploadviewmodel.h"

#include "ui/upload/uploadstatus.h"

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
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {StatusWordRole});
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
        return row.kind == Row::Kind::line ? row.name : row.kind == Row::Kind::error ? row.message : row.repository;
    case RepositoryRole: return row.repository;
    case StatusRole: return int(row.status);
    case SymbolRole: return UploadStatus::symbol(row.status);
    case ColorRoleRole: return UploadStatus::colorRole(row.status);
    case NameRole: return row.name;
    case MessageRole: return row.kind == Row::Kind::line ? row.message : QString();
    case StatusWordRole:
        if (row.kind != Row::Kind::line)
            return QString();
        return m_removal ? UploadStatus::word(row.status, true) : UploadStatus::word(row.status, row.item);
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
    AppState *s = state();
    connect(s, &AppState::uploadsChanged, this, &UploadViewModel::uploadsChanged);
    connect(s, &AppState::isUploadingChanged, this, &UploadViewModel::uploadingChanged);
    connect(s, &AppState::uploadSetNameChanged, this, &UploadViewModel::runChanged);
    connect(s, &AppState::uploadDestinationChanged, this, &UploadViewModel::runChanged);
    connect(s, &AppState::uploadResumesAtChanged, this, &UploadViewModel::resumesAtChanged);
    connect(&s->uploadEngine(), &UploadEngine::stoppingChanged, this, &UploadViewModel::runChanged);
    connect(&s->uploadEngine(), &UploadEngine::runKindChanged, this, &UploadViewModel::runKindChanged);
    m_wasUploading = s->isUploading();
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
    return state() && state()->uploadResumesAt().has_value();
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
    return pauseText(std::chrono::milliseconds(now.msecsTo(*state()->uploadResumesAt())));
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
    return state() && state()->uploadEngine().isRemoval();
}

void UploadViewModel::uploadsChanged()
{
    m_rows.setUploads(state()->uploads());
    Q_EMIT runChanged();
}

void UploadViewModel::uploadingChanged()
{
    const bool uploading = state()->isUploading();
    if (m_wasUploading && !uploading && m_active) {
        if (state()->failedRepositories().isEmpty())
            services()->haptics().success();
        else
            services()->haptics().error();
    }
    m_wasUploading = uploading;
    Q_EMIT runChanged();
}

bool UploadViewModel::isUploading() const
{
    return state() && state()->isUploading();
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
    if (state() && !state()->failedRepositories().isEmpty())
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
    return state() ? state()->uploadSetName() : QString();
}

QString UploadViewModel::destination() const
{
    return state() ? state()->uploadDestination() : QString();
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
    return state() ? counts(state()->uploads()).finished : 0;
}

int UploadViewModel::progressTotal() const
{
    const int total = state() ? counts(state()->uploads()).total : 0;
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
    return state() ? summaryText(state()->uploads(), state()->isUploading()) : QString();
}

bool UploadViewModel::showRetry() const
{
    return state() && !state()->isUploading() && !state()->failedRepositories().isEmpty();
}

QString UploadViewModel::retryTitle() const
{
    const qsizetype failed = state() ? state()->failedRepositories().size() : 0;
    return QStringLiteral("Reintentar ") + repositoryCountText(failed);
}

bool UploadViewModel::canStop() const
{
    return isUploading() && !state()->uploadEngine().isStopping();
}

void UploadViewModel::close()
{
    // While paused the run goes on behind the preset list's banner.
    if (state() && canClose())
        state()->setShowUploadSheet(false);
}

void UploadViewModel::stop()
{
    if (canStop())
        state()->uploadEngine().stop();
}

void UploadViewModel::retry()
{
    if (state())
        state()->retryFailed(); // runs on by itself; the sheet follows the state
}

bool UploadViewModel::canCheckOnGitHub() const
{
    return state() && !state()->isUploading() && state()->uploadSetID() && state()->hasPreset(*state()->uploadSetID());
}

void UploadViewModel::checkOnGitHub()
{
    if (!canCheckOnGitHub())
        return;
    const QUuid id = *state()->uploadSetID();
    state()->setShowUploadSheet(false);
    state()->setPath({Route::set(id), Route::githubStatus(id)});
}

} // namespace talvora
