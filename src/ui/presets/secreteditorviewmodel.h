#pragma once

#include "ui/viewmodel.h"

#include "model/records.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace talvora {

// The secret editor sheet: one secret's name and value. The preset editor
// starts it with the secret and what it needs to judge the name; saving hands
// the secret back with its name normalized. The value is only ever shown in
// the value control: never logged, stored elsewhere or copied out.
class SecretEditorViewModel : public talvora::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isNew READ isNew NOTIFY started)
    Q_PROPERTY(QString title READ title NOTIFY started)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY started)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY itemChanged)
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY itemChanged)
    Q_PROPERTY(bool reveal READ reveal WRITE setReveal NOTIFY revealChanged)
    Q_PROPERTY(QString nameMessage READ nameMessage NOTIFY itemChanged)
    Q_PROPERTY(QString nameFooter READ nameFooter NOTIFY itemChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY itemChanged)
    Q_PROPERTY(bool dismissible READ dismissible NOTIFY itemChanged)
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

    [[nodiscard]] bool isNew() const { return m_isNew; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString confirmTitle() const;
    [[nodiscard]] const SecretItem &item() const { return m_item; }
    [[nodiscard]] QString name() const { return m_item.name; }
    void setName(const QString &name);
    [[nodiscard]] QString value() const { return m_item.value; }
    void setValue(const QString &value);
    [[nodiscard]] bool reveal() const { return m_reveal; }
    void setReveal(bool reveal);

    // The message under the name field; empty when there is none.
    [[nodiscard]] QString nameMessage() const;
    [[nodiscard]] QString nameFooter() const;
    [[nodiscard]] bool canSave() const;
    // Swiping the sheet away is refused while anything changed.
    [[nodiscard]] bool dismissible() const;
    [[nodiscard]] ValueForm valueForm() const;
    [[nodiscard]] QString hiddenValueText() const;

    // Hands the secret back (name normalized, value as typed) and closes.
    Q_INVOKABLE void save();
    // Closes without handing anything back.
    Q_INVOKABLE void cancel() { Q_EMIT finished(); }
    // The first text on the clipboard replaces the whole value.
    Q_INVOKABLE void paste();

Q_SIGNALS:
    void started();
    void itemChanged();
    void revealChanged();
    void valueFormChanged();
    // The sheet should close.
    void finished();

private:
    void changeItem(const SecretItem &item);

    SecretItem m_item;
    SecretItem m_original;
    bool m_isNew = true;
    bool m_reveal = true;
    QSet<QString> m_otherNames;
    OnSave m_onSave;
};

// Number of lines of a value: the parts between line feeds.
[[nodiscard]] qsizetype valueLineCount(const QString &value);

} // namespace talvora
