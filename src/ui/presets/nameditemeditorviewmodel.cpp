#include "nameditemeditorviewmodel.h"

#include "model/secretnames.h"

namespace talvora {

namespace {

// Variables follow the secrets' name rules.
std::optional<QString> problemOfName(const QString &name)
{
    return nameProblem(SecretItem{QUuid(), name, QString()});
}

} // namespace

NamedItemEditorViewModel::NamedItemEditorViewModel(Texts texts, QObject *parent)
    : ViewModel(parent),
      m_texts(std::move(texts))
{ }

void NamedItemEditorViewModel::begin(const QString &name, const QString &value, const QString &originalName,
                                     const QString &originalValue, bool isNew, QSet<QString> otherNames,
                                     HandBack handBack)
{
    m_name = name;
    m_value = value;
    m_originalName = originalName;
    m_originalValue = originalValue;
    m_isNew = isNew;
    m_otherNames = std::move(otherNames);
    m_handBack = std::move(handBack);
    Q_EMIT started();
    Q_EMIT itemChanged();
}

QString NamedItemEditorViewModel::confirmTitle() const
{
    return m_isNew ? QStringLiteral("Añadir") : QStringLiteral("Guardar");
}

void NamedItemEditorViewModel::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    Q_EMIT itemChanged();
}

void NamedItemEditorViewModel::setValue(const QString &value)
{
    if (m_value == value)
        return;
    m_value = value;
    Q_EMIT itemChanged();
}

QString NamedItemEditorViewModel::nameMessage() const
{
    // A new item's untouched name is not yet a mistake.
    if (m_name.isEmpty())
        return m_isNew ? QString() : nameRequiredMessage;
    if (const auto problem = problemOfName(m_name))
        return *problem;
    const QString normalized = normalizedSecretName(m_name);
    for (const QString &other : m_otherNames) {
        if (sameSecretName(other, normalized))
            return m_texts.duplicateName;
    }
    return {};
}

QString NamedItemEditorViewModel::nameFooter() const
{
    const QString message = nameMessage();
    return message.isEmpty() ? QStringLiteral("Letras, números y guion bajo. Se guarda en mayúsculas.") : message;
}

bool NamedItemEditorViewModel::canSave() const
{
    return nameMessage().isEmpty() && !normalizedSecretName(m_name).isEmpty();
}

void NamedItemEditorViewModel::save()
{
    if (!canSave())
        return;
    if (m_handBack)
        m_handBack(normalizedSecretName(m_name), m_value);
    Q_EMIT finished();
}

} // namespace talvora
