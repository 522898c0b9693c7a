#include "concatenatedlistmodel.h"

namespace talvora {

int ConcatenatedListModel::roleFor(const QByteArray &name)
{
    const int existing = m_roleNames.key(name, -1);
    if (existing != -1)
        return existing;
    const int role = KindRole + int(m_roleNames.size());
    m_roleNames.insert(role, name);
    return role;
}

void ConcatenatedListModel::appendModel(QAbstractItemModel *model, const QString &kind)
{
    auto *part = m_parts.emplace_back(std::make_unique<Part>(Part{model, kind, {}})).get();
    const QHash<int, QByteArray> names = model->roleNames();
    for (auto it = names.begin(); it != names.end(); ++it)
        if (it.value() != "kind" && it.value() != "partRow")
            part->toSource.insert(roleFor(it.value()), it.key());

    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this, part](const QModelIndex &, int first, int last) {
                const int at = offset(part);
                beginInsertRows({}, at + first, at + last);
            });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this, part](const QModelIndex &, int first, int last) {
                const int at = offset(part);
                beginRemoveRows({}, at + first, at + last);
            });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveRows(); });
    connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this,
            [this, part](const QModelIndex &, int first, int last, const QModelIndex &, int destination) {
                const int at = offset(part);
                beginMoveRows({}, at + first, at + last, {}, at + destination);
            });
    connect(model, &QAbstractItemModel::rowsMoved, this, [this] { endMoveRows(); });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this, part](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
                QList<int> ours;
                for (auto it = part->toSource.begin(); it != part->toSource.end(); ++it)
                    if (roles.isEmpty() || roles.contains(it.value()))
                        ours.append(it.key());
                if (!roles.isEmpty() && ours.isEmpty())
                    return;
                const int at = offset(part);
                Q_EMIT dataChanged(index(at + topLeft.row()), index(at + bottomRight.row()),
                                   roles.isEmpty() ? QList<int>() : ours);
            });
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { Q_EMIT layoutAboutToBeChanged(); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { Q_EMIT layoutChanged(); });
}

void ConcatenatedListModel::appendRow(const QString &kind)
{
    m_parts.push_back(std::make_unique<Part>(Part{nullptr, kind, {}}));
}

int ConcatenatedListModel::partRows(const Part &part) const
{
    return part.model ? part.model->rowCount() : 1;
}

int ConcatenatedListModel::offset(const Part *part) const
{
    int rows = 0;
    for (const auto &before : m_parts) {
        if (before.get() == part)
            break;
        rows += partRows(*before);
    }
    return rows;
}

int ConcatenatedListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    int rows = 0;
    for (const auto &part : m_parts)
        rows += partRows(*part);
    return rows;
}

QVariant ConcatenatedListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    int row = index.row();
    for (const auto &part : m_parts) {
        const int rows = partRows(*part);
        if (row >= rows) {
            row -= rows;
            continue;
        }
        if (role == KindRole)
            return part->kind;
        if (role == PartRowRole)
            return row;
        if (!part->model)
            return {};
        const auto source = part->toSource.constFind(role);
        if (source == part->toSource.cend())
            return {};
        return part->model->data(part->model->index(row, 0), *source);
    }
    return {};
}

QHash<int, QByteArray> ConcatenatedListModel::roleNames() const
{
    return m_roleNames;
}

} // namespace talvora
