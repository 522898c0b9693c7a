#include "variableeditorviewmodel.h"

#include "model/secretnames.h"

namespace talvora {

VariableEditorViewModel::VariableEditorViewModel(QObject *parent) : ViewModel(parent)
{ }

void VariableEditorViewModel::start(const VariableItem &item, bool isNew, QSet<QString> otherNames, OnSave onSave)
{
    m_item = item;
    m_original = item;
    m_isNew = isNew;
    m_otherNames = std::move(otherNames);
    m_onSave = std::move(onSave);
    Q_EMIT started();
    Q_EMIT itemChanged();
}

QString VariableEditorViewModel::title() const
{
    return m_isNew ? QStringLiteral("Nueva variable") : QStringLiteral("Editar variable");
}

QString VariableEditorViewModel::confirmTitle() const
{
    return m_isNew ? QStringLiteral("Añadir") : QStringLiteral("Guardar");
}

void VariableEditorViewModel::setName(const QString &name)
{
    if (m_item.name == name)
        return;
    m_item.name = name;
    Q_EMIT itemChanged();
}

void VariableEditorViewModel::setValue(const QString &value)
{
    if (m_item.value == value)
        return;
    m_item.value = value;
    Q_EMIT itemChanged();
}

QString VariableEditorViewModel::nameMessage() const
{
    // A new variable's untouched name is not yet a mistake.
    if (m_item.name.isEmpty())
        return m_isNew ? QString() : nameRequiredMessage;
    if (const auto problem = nameProblem(m_item))
        return *problem;
    const QString normalized = normalizedName(m_item);
    for (const QString &other : m_otherNames) {
        if (sameSecretName(other, normalized))
            return QStringLiteral("Ya hay otra variable con este nombre.");
    }
    return {};
}

QString VariableEditorViewModel::nameFooter() const
{
    const QString message = nameMessage();
    return message.isEmpty() ? QStringLiteral("Letras, números y guion bajo. Se guarda en mayúsculas.") : message;
}

bool VariableEditorViewModel::canSave() const
{
    return nameMessage().isEmpty() && !normalizedName(m_item).isEmpty();
}

void VariableEditorViewModel::save()
{
    if (!canSave())
        return;
    VariableItem saved = m_item;
    saved.name = normalizedName(saved);
    if (m_onSave)
        m_onSave(saved);
    Q_EMIT finished();
}

} // namespace talvora
