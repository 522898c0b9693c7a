/*
 * Exposes presets, repositories and upload progress to views as three flat list models, each
 * keeping its own rows in m_rows. A sync call takes a whole new list, hands it to syncRows with a
 * function that picks each record's key, and announces a new count only when the size differs.
 * Views then read single values through data by role, under the names that roleNames gives them.
 * Upload rows can also be replaced singly through updateRow, and their result lines are turned
 * into maps for the view.
 */
#include "app/listmodels.h"

#include "app/appstate.h"
#include "model/secretnames.h"

#include <QVariantMap>

namespace talvora {

namespace {

// A failed line counts as finished too: the question is whether work on it has ended, not whether
// it succeeded. Only pending and running lines are left out.
bool isFinished(UploadResult::Status::Kind kind)
{
    using Kind = UploadResult::Status::Kind;
    return kind == Kind::created || kind == Kind::updated || kind == Kind::failed;
}

} // namespace

QString statusName(UploadResult::Status::Kind kind)
{
    using Kind = UploadResult::Status::Kind;
    // Without a default label the compiler can warn when a new kind has no case here. A value
    // outside the listed kinds falls through to the null string below.
    switch (kind) {
    case Kind::failed: return QStringLiteral("failed");
    case Kind::pending: return QStringLiteral("pending");
    case Kind::running: return QStringLiteral("running");
    case Kind::created: return QStringLiteral("created");
    case Kind::updated: return QStringLiteral("updated");
    }
    return {};
}

// ---------------------------------------------------------------------------

SecretSetListModel::SecretSetListModel(QObject *parent) : SyncedListModel(parent)
{ }

int SecretSetListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: only the invisible root has rows, so a valid parent, which is itself a
    // row, has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SecretSetListModel::data(const QModelIndex &index, int role) const
{
    // Rejects an invalid or nested index, one of another model and a row past the end, so the at()
    // below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SecretSet &set = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole: return set.name;
    case IdRole: return uuidText(set.id);
    case SecretCountRole: return int(set.secrets.size());
    case RepositoryCountRole: return int(set.repositories.size());
    case RepositoriesRole: return set.repositories;
    case TargetRole: return rawValue(set.target);
    case EnvironmentRole: return set.environment;
    case HasRepositorySettingsRole: return set.repositorySettings.has_value();
    case HasPagesRole: return set.pages.has_value();
    // A set without a date gives an invalid QVariant, not a default date, so a view can tell the
    // two apart.
    case LastSentAtRole: return set.lastSentAt ? QVariant(*set.lastSentAt) : QVariant();
    case SummaryRole: return summary(set);
    case ProblemsRole: return problems(set);
    default: return {};
    }
}

QHash<int, QByteArray> SecretSetListModel::roleNames() const
{
    // This table replaces the base class's names, so the display role has to be listed again. A
    // role handled in data but absent here cannot be reached by name from QML.
    return {
            {Qt::DisplayRole, "display"},
            {IdRole, "id"},
            {NameRole, "name"},
            {SecretCountRole, "secretCount"},
            {RepositoryCountRole, "repositoryCount"},
            {RepositoriesRole, "repositories"},
            {TargetRole, "target"},
            {EnvironmentRole, "environment"},
            {HasRepositorySettingsRole, "hasRepositorySettings"},
            {HasPagesRole, "hasPages"},
            {LastSentAtRole, "lastSentAt"},
            {SummaryRole, "summary"},
            {ProblemsRole, "problems"},
    };
}

// Returns -1 both for text that is no identifier and for an identifier no row has; otherwise the
// first matching row, found by a linear scan.
int SecretSetListModel::indexOf(const QString &id) const
{
    const std::optional<QUuid> uuid = uuidFromText(id);
    if (!uuid)
        return -1;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].id == *uuid)
            return int(i);
    }
    return -1;
}

void SecretSetListModel::sync(const QList<SecretSet> &sets)
{
    // Taken before syncRows changes m_rows. One set swapped for another leaves the size equal, so
    // countChanged stays silent then.
    const qsizetype before = m_rows.size();
    // Rows are matched by identifier, so a renamed set keeps its key.
    syncRows(m_rows, sets, [](const SecretSet &set) { return set.id; });
    if (m_rows.size() != before)
        Q_EMIT countChanged();
}

// ---------------------------------------------------------------------------

RepositoryListModel::RepositoryListModel(QObject *parent) : SyncedListModel(parent)
{ }

int RepositoryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RepositoryListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Repository &repository = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case FullNameRole: return repository.fullName;
    case IdRole: return repository.id;
    case OwnerRole: return repository.owner.login;
    case NameRole: {
        // The part after the first slash: for "octo/site" the slash is at 4 and mid(5) gives
        // "site". A name without a slash is returned whole.
        const qsizetype slash = repository.fullName.indexOf(u'/');
        return slash < 0 ? repository.fullName : repository.fullName.mid(slash + 1);
    }
    case IsPrivateRole: return repository.isPrivate;
    case AdminRole:
        // Three outcomes: true, false, or an invalid QVariant when the permissions or their admin
        // flag are absent. Unknown is thus not reported as "no admin rights".
        if (repository.permissions && repository.permissions->admin)
            return *repository.permissions->admin;
        return {};
    default: return {};
    }
}

QHash<int, QByteArray> RepositoryListModel::roleNames() const
{
    return {
            {Qt::DisplayRole, "display"}, {IdRole, "id"},     {FullNameRole, "fullName"},
            {OwnerRole, "owner"},         {NameRole, "name"}, {IsPrivateRole, "isPrivate"},
            {AdminRole, "admin"},
    };
}

void RepositoryListModel::sync(const QList<Repository> &repositories)
{
    // The full name is what the rest of the application knows a repository by.
    const qsizetype before = m_rows.size();
    syncRows(m_rows, repositories, [](const Repository &r) { return r.fullName; });
    if (m_rows.size() != before)
        Q_EMIT countChanged();
}

// ---------------------------------------------------------------------------

UploadListModel::UploadListModel(QObject *parent) : SyncedListModel(parent)
{ }

int UploadListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant UploadListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const RepositoryUpload &upload = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case RepositoryRole: return upload.repository;
    case ErrorRole: return upload.error ? QVariant(*upload.error) : QVariant();
    case HasErrorRole: return upload.error.has_value();
    // Built anew on each read, so the view gets a snapshot; later changes reach it only through a
    // change signal for the row.
    case LinesRole: return lines(index.row());
    case LineCountRole: return int(upload.results.size());
    case FailedCountRole: return AppState::failedCount(upload);
    case FinishedCountRole:
        // With results created, pending and failed this gives 2 of 3, and the finished role below
        // is false.
        return int(std::count_if(upload.results.cbegin(), upload.results.cend(),
                                 [](const UploadResult &r) { return isFinished(r.status.kind); }));
    case IsFinishedRole:
        // all_of is true for an empty list, so an upload without result lines reads as finished,
        // with 0 of 0 lines done.
        return std::all_of(upload.results.cbegin(), upload.results.cend(),
                           [](const UploadResult &r) { return isFinished(r.status.kind); });
    default: return {};
    }
}

QHash<int, QByteArray> UploadListModel::roleNames() const
{
    return {
            {Qt::DisplayRole, "display"},
            {RepositoryRole, "repository"},
            {ErrorRole, "error"},
            {HasErrorRole, "hasError"},
            {LinesRole, "lines"},
            {LineCountRole, "lineCount"},
            {FailedCountRole, "failedCount"},
            {FinishedCountRole, "finishedCount"},
            {IsFinishedRole, "isFinished"},
    };
}

QVariantList UploadListModel::lines(int row) const
{
    QVariantList result;
    // Unlike data, this takes a bare row number, so it checks the range itself and answers an
    // unknown row with an empty list.
    if (row < 0 || row >= m_rows.size())
        return result;
    for (const UploadResult &line : m_rows.at(row).results) {
        // These keys are what a view reads each line by; renaming one breaks its readers without a
        // compile error.
        result.append(QVariantMap{
                {QStringLiteral("id"), uuidText(line.id)},
                {QStringLiteral("name"), line.name},
                {QStringLiteral("status"), statusName(line.status.kind)},
                {QStringLiteral("message"), line.status.message},
        });
    }
    return result;
}

void UploadListModel::sync(const QList<RepositoryUpload> &uploads)
{
    const qsizetype before = m_rows.size();
    // The repository name is the key, so progress on the same repository maps to its existing row.
    syncRows(m_rows, uploads, [](const RepositoryUpload &u) { return u.repository; });
    if (m_rows.size() != before)
        Q_EMIT countChanged();
}

void UploadListModel::updateRow(int row, const RepositoryUpload &upload)
{
    // The range tests come first, so m_rows[row] is evaluated only for an existing row. An equal
    // upload is dropped to spare views a needless refresh.
    if (row < 0 || row >= m_rows.size() || m_rows[row] == upload)
        return;
    // Stored before the signal, since views answer dataChanged by calling data again.
    m_rows[row] = upload;
    const QModelIndex changed = index(row);
    // No role list means every role may have changed, which fits here: counts, lines and the
    // finished flag all derive from the results. The number of rows stays the same, so
    // countChanged is not needed.
    Q_EMIT dataChanged(changed, changed);
}

} // namespace talvora
