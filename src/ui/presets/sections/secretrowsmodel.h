#pragma once

#include "ui/components/listsync.h"

#include "model/records.h"

#include <QHash>

#include <optional>

namespace talvora {

// What a secret row shows: never the value itself, only its shape.
struct SecretRow
{
    QUuid id;
    QString title;
    bool unnamed = false;
    QString detail;
    // The spoken text of the warning mark; absent: no mark.
    std::optional<QString> warning;

    // `duplicate`: another secret of the preset has the same normalized name.
    [[nodiscard]] static SecretRow make(const SecretItem &item, bool duplicate);
    // A variable's row shows its value: variables are not secret.
    [[nodiscard]] static SecretRow make(const VariableItem &item, bool duplicate);
    // "Falta el valor", up to 12 bullets, or "Multilínea · N líneas".
    [[nodiscard]] static QString valueDetail(const QString &value);

    friend bool operator==(const SecretRow &, const SecretRow &) = default;
};

// The secrets of the preset, one row each.
class SecretRowsModel : public SyncedListModel
{
    Q_OBJECT
public:
    enum Role {
        SecretIdRole = Qt::UserRole + 1,
        TitleRole,
        UnnamedRole,
        DetailRole,
        HasWarningRole,
        WarningTextRole,
    };

    using SyncedListModel::SyncedListModel;

    void setSecrets(const QList<SecretItem> &secrets);
    void setVariables(const QList<VariableItem> &variables);
    [[nodiscard]] const QList<SecretRow> &rows() const { return m_rows; }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    QList<SecretRow> m_rows;
};

} // namespace talvora
