#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace talvora {

// Texts as a screen reader should get them.
class AccessibleText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The words of inline Markdown without its marks: a screen reader would
    // otherwise spell out every asterisk and backtick.
    Q_INVOKABLE static QString fromMarkdown(const QString &markdown);
};

// What assistive technology meets in place of a password field: a named,
// focusable password edit that holds no text, so nothing typed can be read
// through it. Qt Quick gives a password edit no name and tells the text of a
// field as its value, so the field itself stays out of the tree
// (`Accessible.ignored`) and this item, laid over it, speaks for it. Set
// `Accessible.role: Accessible.EditableText` on it to place it in the tree.
class PasswordFieldCover : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)
    Q_PROPERTY(QQuickItem *field READ field WRITE setField NOTIFY fieldChanged)

public:
    explicit PasswordFieldCover(QQuickItem *parent = nullptr);

    [[nodiscard]] QString label() const { return m_label; }
    void setLabel(const QString &label);
    [[nodiscard]] QQuickItem *field() const { return m_field; }
    void setField(QQuickItem *field);

Q_SIGNALS:
    void labelChanged();
    void fieldChanged();

private:
    void followFieldFocus();

    QString m_label;
    QPointer<QQuickItem> m_field;
    QMetaObject::Connection m_focusConnection;
};

} // namespace talvora
