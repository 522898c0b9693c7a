#pragma once

#include "ui/viewmodel.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>

namespace talvora {

// What the secret and the variable editor sheets share: one named item's
// name and value, the name judged by the secrets' rules and against the
// preset's other names, and saving it back with its name normalized.
class NamedItemEditorViewModel : public talvora::ViewModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool isNew READ isNew NOTIFY started)
    Q_PROPERTY(QString title READ title NOTIFY started)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY started)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY itemChanged)
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY itemChanged)
    Q_PROPERTY(QString nameMessage READ nameMessage NOTIFY itemChanged)
    Q_PROPERTY(QString nameFooter READ nameFooter NOTIFY itemChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY itemChanged)
    Q_PROPERTY(bool dismissible READ dismissible NOTIFY itemChanged)
public:
    [[nodiscard]] bool isNew() const { return m_isNew; }
    [[nodiscard]] QString title() const { return m_isNew ? m_texts.newTitle : m_texts.editTitle; }
    [[nodiscard]] QString confirmTitle() const;
    [[nodiscard]] QString name() const { return m_name; }
    void setName(const QString &name);
    [[nodiscard]] QString value() const { return m_value; }
    void setValue(const QString &value);

    // The message under the name field; empty when there is none.
    [[nodiscard]] QString nameMessage() const;
    [[nodiscard]] QString nameFooter() const;
    [[nodiscard]] bool canSave() const;
    // Swiping the sheet away is refused while anything changed.
    [[nodiscard]] bool dismissible() const { return m_name == m_originalName && m_value == m_originalValue; }

    // Hands the item back (name normalized, value as typed) and closes.
    Q_INVOKABLE void save();
    // Closes without handing anything back.
    Q_INVOKABLE void cancel() { Q_EMIT finished(); }

Q_SIGNALS:
    void started();
    void itemChanged();
    // The sheet should close.
    void finished();

protected:
    struct Texts
    {
        QString newTitle;
        QString editTitle;
        // Shown when another item of the preset has the same name.
        QString duplicateName;
    };
    // Receives the item's normalized name and its value.
    using HandBack = std::function<void(const QString &, const QString &)>;

    NamedItemEditorViewModel(Texts texts, QObject *parent);

    // `otherNames` are the normalized names of the preset's other items.
    void begin(const QString &name, const QString &value, const QString &originalName, const QString &originalValue,
               bool isNew, QSet<QString> otherNames, HandBack handBack);

private:
    Texts m_texts;
    QString m_name;
    QString m_value;
    QString m_originalName;
    QString m_originalValue;
    bool m_isNew = true;
    QSet<QString> m_otherNames;
    HandBack m_handBack;
};

} // namespace talvora
