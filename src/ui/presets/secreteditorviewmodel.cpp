/*
 * Adds to the shared name and value editor what a secret needs: its id, whether its value is
 * revealed, and the form in which the value is shown. start() fills the sheet and wraps the save
 * callback, and later edits or a reveal toggle work the form out again. The view hears of the form
 * only when it really changes.
 */
#include "secreteditorviewmodel.h"

namespace talvora {

qsizetype valueLineCount(const QString &value)
{
    // Counts line feeds plus one: an empty value has 1 line, and "a" followed by a line feed has
    // 2.
    return value.count(QLatin1Char('\n')) + 1;
}

SecretEditorViewModel::SecretEditorViewModel(QObject *parent)
    : NamedItemEditorViewModel({QStringLiteral("Nuevo secreto"), QStringLiteral("Editar secreto"),
                                QStringLiteral("Ya hay otro secreto con este nombre.")},
                               parent)
{
    // An edit can change the form too: a hidden value that gains its first line feed turns from
    // Masked into HiddenMultiline.
    connect(this, &NamedItemEditorViewModel::itemChanged, this, &SecretEditorViewModel::updateValueForm);
}

void SecretEditorViewModel::start(const SecretItem &item, const SecretItem &original, bool isNew,
                                  QSet<QString> otherNames, OnSave onSave)
{
    m_id = item.id;
    // A new secret's value is visible, an existing one's hidden.
    m_reveal = isNew;
    // The id is captured by value, so saving returns the secret under its own id whatever name was
    // typed.
    begin(item.name, item.value, original.name, original.value, isNew, std::move(otherNames),
          [id = item.id, onSave = std::move(onSave)](const QString &name, const QString &value) {
              if (onSave)
                  onSave(SecretItem{id, name, value});
          });
    Q_EMIT revealChanged();
}

void SecretEditorViewModel::setReveal(bool reveal)
{
    if (m_reveal == reveal)
        return;
    m_reveal = reveal;
    Q_EMIT revealChanged();
    updateValueForm();
}

void SecretEditorViewModel::updateValueForm()
{
    const ValueForm form = valueForm();
    if (form == m_shownForm)
        return;
    m_shownForm = form;
    Q_EMIT valueFormChanged();
}

SecretEditorViewModel::ValueForm SecretEditorViewModel::valueForm() const
{
    if (m_reveal)
        return Editor;
    return value().contains(QLatin1Char('\n')) ? HiddenMultiline : Masked;
}

QString SecretEditorViewModel::hiddenValueText() const
{
    return QStringLiteral("Valor multilínea oculto (%1 líneas)").arg(valueLineCount(value()));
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
