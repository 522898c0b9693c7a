#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace talvora {

// Several lists shown as one, so one view (creating only the rows on screen)
// can hold a whole form: the rows of list models and single rows in between,
// each with a `kind` role telling which part it belongs to and a `partRow`
// role giving its row within that part. Roles of the parts
// are merged by name. Row signals of a part reach the view as they are,
// shifted by the rows before it.
class ConcatenatedListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Parts are added before a view uses the model; `model` is not owned and
    // must outlive this one.
    void appendModel(QAbstractItemModel *model, const QString &kind);
    void appendRow(const QString &kind);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    static constexpr int KindRole = Qt::UserRole + 1;
    static constexpr int PartRowRole = Qt::UserRole + 2;

private:
    struct Part
    {
        QAbstractItemModel *model = nullptr; // null: a single row
        QString kind;
        QHash<int, int> toSource; // our role -> the part's role
    };

    [[nodiscard]] int partRows(const Part &part) const;
    [[nodiscard]] int offset(const Part *part) const;
    int roleFor(const QByteArray &name);

    std::vector<std::unique_ptr<Part>> m_parts; // stable addresses for the forwarding
    QHash<int, QByteArray> m_roleNames{{KindRole, "kind"}, {PartRowRole, "partRow"}};
};

} // namespace talvora
