#pragma once

#include "ui/presets/nameditemeditorviewmodel.h"

#include "model/records.h"

namespace talvora {

// The secret editor sheet: one secret's name and value. The preset editor
// starts it with the secret and what it needs to judge the name; saving hands
// the secret back with its name normalized. The value is only ever shown in
// the value control: never logged, stored elsewhere or copied out.
class SecretEditorViewModel : public talvora::NamedItemEditorViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool reveal READ reveal WRITE setReveal NOTIFY revealChanged)
    Q_PROPERTY(ValueForm valueForm READ valueForm NOTIFY valueFormChanged)
    Q_PROPERTY(QString hiddenValueText READ hiddenValueText NOTIFY itemChanged)
public:
    // How the value is shown: an editor while revealed, otherwise a button
    // for a hidden multi-line value or a masked field.
    enum ValueForm { Editor, HiddenMultiline, Masked };
    Q_ENUM(ValueForm)

    using OnSave = std::function<void(const SecretItem &)>;

    explicit SecretEditorViewModel(QObject *parent = nullptr);

    // `otherNames` are the normalized names of the preset's other secrets.
    void start(const SecretItem &item, const SecretItem &original, bool isNew, QSet<QString> otherNames, OnSave onSave);

    [[nodiscard]] SecretItem item() const { return {m_id, name(), value()}; }
    [[nodiscard]] bool reveal() const { return m_reveal; }
    void setReveal(bool reveal);

    [[nodiscard]] ValueForm valueForm() const;
    [[nodiscard]] QString hiddenValueText() const;

    // The first text on the clipboard replaces the whole value.
    Q_INVOKABLE void paste();

Q_SIGNALS:
    void revealChanged();
    void valueFormChanged();

private:
    // Announces the value form when it differs from the one last shown.
    void updateValueForm();

    QUuid m_id;
    bool m_reveal = true;
    ValueForm m_shownForm = Editor;
};

// Number of lines of a value: the parts between line feeds.
[[nodiscard]] qsizetype valueLineCount(const QString &value);

} // namespace talvora
