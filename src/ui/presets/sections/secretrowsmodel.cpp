#include "secretrowsmodel.h"

#include "ui/presets/secreteditorviewmodel.h"

#include "model/envimport.h"
#include "model/secretnames.h"

#include <QTextBoundaryFinder>

namespace talvora {

namespace {

// User-perceived characters, counted up to `limit`.
qsizetype characterCount(const QString &text, qsizetype limit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (count < limit && finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString canonicalName(const QString &normalized)
{
    return normalized.normalized(QString::NormalizationForm_C);
}

} // namespace

QString SecretRow::valueDetail(const QString &value)
{
    if (value.isEmpty())
        return missingValueText;
    if (!value.contains(QLatin1Char('\n')))
        return QString(characterCount(value, 12), QChar(0x2022));
    return QStringLiteral("Multilínea · %1 líneas").arg(valueLineCount(value));
}

SecretRow SecretRow::make(const SecretItem &item, bool duplicate)
{
    SecretRow row;
    row.id = item.id;
    row.unnamed = item.name.isEmpty();
    row.title = row.unnamed ? unnamedText : normalizedName(item);
    row.detail = valueDetail(item.value);
    if (const auto problem = nameProblem(item))
        row.warning = *problem;
    else if (duplicate)
        row.warning = QStringLiteral("Nombre duplicado.");
    else if (item.value.isEmpty())
        row.warning = missingValueText; // nothing applies it until a value is typed
    return row;
}

SecretRow SecretRow::make(const VariableItem &item, bool duplicate)
{
    SecretRow row = make(SecretItem{item.id, item.name, {}}, duplicate);
    // One line however many the value has.
    row.detail = item.value.isEmpty() ? QStringLiteral("Valor vacío")
                                      : QString(item.value).replace(QLatin1Char('\n'), QStringLiteral(" ↵ "));
    return row;
}

namespace {

// Rows of items with the duplicates among them marked.
template<typename Item>
QList<SecretRow> rowsOf(const QList<Item> &items)
{
    QHash<QString, int> counts;
    QStringList keys;
    keys.reserve(items.size());
    for (const Item &item : items) {
        const QString normalized = normalizedName(item);
        keys.append(normalized.isEmpty() ? QString() : canonicalName(normalized));
        if (!keys.last().isEmpty())
            ++counts[keys.last()];
    }
    QList<SecretRow> rows;
    rows.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        rows.append(SecretRow::make(items[i], !keys[i].isEmpty() && counts.value(keys[i]) > 1));
    return rows;
}

} // namespace

void SecretRowsModel::setSecrets(const QList<SecretItem> &secrets)
{
    syncRows(m_rows, rowsOf(secrets), [](const SecretRow &row) { return row.id; });
}

void SecretRowsModel::setVariables(const QList<VariableItem> &variables)
{
    syncRows(m_rows, rowsOf(variables), [](const SecretRow &row) { return row.id; });
}

int SecretRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SecretRowsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SecretRow &row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole: return row.title;
    case SecretIdRole: return uuidText(row.id);
    case UnnamedRole: return row.unnamed;
    case DetailRole: return row.detail;
    case HasWarningRole: return row.warning.has_value();
    case WarningTextRole: return row.warning.value_or(QString());
    default: return {};
    }
}

QHash<int, QByteArray> SecretRowsModel::roleNames() const
{
    return {
            {SecretIdRole, "secretId"}, {TitleRole, "title"},           {UnnamedRole, "unnamed"},
            {DetailRole, "detail"},     {HasWarningRole, "hasWarning"}, {WarningTextRole, "warningText"},
    };
}

} // namespace talvora
