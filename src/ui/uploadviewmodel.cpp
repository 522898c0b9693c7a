#include "uploadviewmodel.h"

#include "ui/uploadstatus.h"

namespace talvora {

using Kind = UploadResult::Status::Kind;

// ---------------------------------------------------------------------------
// UploadSectionsModel

void UploadSectionsModel::setUploads(const QList<RepositoryUpload> &uploads)
{
    syncRows(m_uploads, uploads, [](const RepositoryUpload &upload) { return upload.repository; });
}

int UploadSectionsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_uploads.size());
}

QVariant UploadSectionsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const RepositoryUpload &upload = m_uploads[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case RepositoryRole: return upload.repository;
    case SectionStatusRole: return int(UploadStatus::of(upload));
    case SectionSymbolRole: return UploadStatus::symbol(UploadStatus::of(upload));
    case SectionColorRole: return UploadStatus::colorRole(UploadStatus::of(upload));
    case HasErrorRole: return upload.error.has_value();
    case ErrorRole: return upload.error.value_or(QString());
    case LinesRole: {
        QVariantList lines;
        for (const UploadResult &line : upload.results) {
            const UploadStatus::Kind status = UploadStatus::of(line.status.kind);
            lines.append(QVariantMap{
                    {QStringLiteral("name"), line.name},
                    {QStringLiteral("status"), int(status)},
                    {QStringLiteral("message"), line.status.message},
                    {QStringLiteral("detail"), line.status.isFailed() ? QString() : line.detail},
                    {QStringLiteral("statusWord"), UploadStatus::word(status)},
                    {QStringLiteral("symbol"), UploadStatus::symbol(status)},
                    {QStringLiteral("colorRole"), UploadStatus::colorRole(status)},
            });
        }
        return lines;
    }
    default: return {};
    }
}

QHash<int, QByteArray> UploadSectionsModel::roleNames() const
{
    return {
            {RepositoryRole, "repository"},
            {SectionStatusRole, "sectionStatus"},
            {SectionSymbolRole, "sectionSymbol"},
            {SectionColorRole, "sectionColor"},
            {HasErrorRole, "hasError"},
            {ErrorRole, "error"},
            {LinesRole, "lines"},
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
    m_wasUploading = s->isUploading();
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

void UploadViewModel::uploadsChanged()
{
    m_sections.setUploads(state()->uploads());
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
    return isUploading() ? QStringLiteral("Aplicando…") : QStringLiteral("Terminado");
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
    case Running: return QStringLiteral("paperplane.circle.fill");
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
