#pragma once

#include "ui/viewmodel.h"

#include "model/records.h"

#include <QSet>
#include <QString>

#include <functional>

namespace talvora {

// The variable editor sheet: one Actions variable's name and value, both in
// plain sight (variables are not secret). Saving hands the variable back
// with its name normalized.
class VariableEditorViewModel : public talvora::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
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
    using OnSave = std::function<void(const VariableItem &)>;

    explicit VariableEditorViewModel(QObject *parent = nullptr);

    // `otherNames` are the normalized names of the preset's other variables.
    void start(const VariableItem &item, bool isNew, QSet<QString> otherNames, OnSave onSave);

    [[nodiscard]] bool isNew() const { return m_isNew; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString confirmTitle() const;
    [[nodiscard]] const VariableItem &item() const { return m_item; }
    [[nodiscard]] QString name() const { return m_item.name; }
    void setName(const QString &name);
    [[nodiscard]] QString value() const { return m_item.value; }
    void setValue(const QString &value);

    // The message under the name field; empty when there is none.
    [[nodiscard]] QString nameMessage() const;
    [[nodiscard]] QString nameFooter() const;
    [[nodiscard]] bool canSave() const;
    // Swiping the sheet away is refused while anything changed.
    [[nodiscard]] bool dismissible() const { return m_item == m_original; }

    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel() { Q_EMIT finished(); }

Q_SIGNALS:
    void started();
    void itemChanged();
    void finished();

private:
    VariableItem m_item;
    VariableItem m_original;
    bool m_isNew = true;
    QSet<QString> m_otherNames;
    OnSave m_onSave;
};

} // namespace talvora
