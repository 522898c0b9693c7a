#include "secreteditorviewmodel.h"

#include "model/secretnames.h"

namespace talvora {

qsizetype valueLineCount(const QString &value)
{
    return value.count(QLatin1Char('\n')) + 1;
}

SecretEditorViewModel::SecretEditorViewModel(QObject *parent) : ViewModel(parent)
{ }

void SecretEditorViewModel::start(const SecretItem &item, const SecretItem &original, bool isNew,
                                  QSet<QString> otherNames, OnSave onSave)
{
    const ValueForm before = valueForm();
    m_item = item;
    m_original = original;
    m_isNew = isNew;
    // A new secret's value is visible, an existing one's hidden.
    m_reveal = isNew;
    m_otherNames = std::move(otherNames);
    m_onSave = std::move(onSave);
    Q_EMIT started();
    Q_EMIT itemChanged();
    Q_EMIT revealChanged();
    if (before != valueForm())
        Q_EMIT valueFormChanged();
}

QString SecretEditorViewModel::title() const
{
    return m_isNew ? QStringLiteral("Nuevo secreto") : QStringLiteral("Editar secreto");
}

QString SecretEditorViewModel::confirmTitle() const
{
    return m_isNew ? QStringLiteral("Añadir") : QStringLiteral("Guardar");
}

void SecretEditorViewModel::changeItem(const SecretItem &item)
{
    if (item == m_item)
        return;
    const ValueForm before = valueForm();
    m_item = item;
    Q_EMIT itemChanged();
    if (before != valueForm())
        Q_EMIT valueFormChanged();
}

void SecretEditorViewModel::setName(const QString &name)
{
    SecretItem next = m_item;
    next.name = name;
    changeItem(next);
}

void SecretEditorViewModel::setValue(const QString &value)
{
    SecretItem next = m_item;
    next.value = value;
    changeItem(next);
}

void SecretEditorViewModel::setReveal(bool reveal)
{
    if (m_reveal == reveal)
        return;
    const ValueForm before = valueForm();
    m_reveal = reveal;
    Q_EMIT revealChanged();
    if (before != valueForm())
        Q_EMIT valueFormChanged();
}

QString SecretEditorViewModel::nameMessage() const
{
    // A new secret's untouched name is not yet a mistake.
    if (m_item.name.isEmpty())
        return m_isNew ? QString() : nameRequiredMessage;
    if (const auto problem = nameProblem(m_item))
        return *problem;
    const QString normalized = normalizedName(m_item);
    for (const QString &other : m_otherNames) {
        if (sameSecretName(other, normalized))
            return QStringLiteral("Ya hay otro secreto con este nombre.");
    }
    return {};
}

QString SecretEditorViewModel::nameFooter() const
{
    const QString message = nameMessage();
    return message.isEmpty() ? QStringLiteral("Letras, números y guion bajo. Se guarda en mayúsculas.") : message;
}

bool SecretEditorViewModel::canSave() const
{
    return nameMessage().isEmpty() && !normalizedName(m_item).isEmpty();
}

bool SecretEditorViewModel::dismissible() const
{
    return m_item == m_original;
}

SecretEditorViewModel::ValueForm SecretEditorViewModel::valueForm() const
{
    if (m_reveal)
        return Editor;
    return m_item.value.contains(QLatin1Char('\n')) ? HiddenMultiline : Masked;
}

QString SecretEditorViewModel::hiddenValueText() const
{
    return QStringLiteral("Valor multilínea oculto (%1 líneas)").arg(valueLineCount(m_item.value));
}

void SecretEditorViewModel::save()
{
    if (!canSave())
        return;
    SecretItem saved = m_item;
    saved.name = normalizedName(m_item);
    if (m_onSave)
        m_onSave(saved);
    Q_EMIT finished();
}

void SecretEditorViewModel::paste()
{
    Pasteboard *pasteboard = services() ? services()->pasteboard() : nullptr;
    if (!pasteboard)
        return;
    if (const auto text = pasteboard->text())
        setValue(*text);
}

} // namespace talvora
