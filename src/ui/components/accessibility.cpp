#include "ui/components/accessibility.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QQuickWindow>
#include <QTextDocument>

namespace talvora {

QString AccessibleText::fromMarkdown(const QString &markdown)
{
    QTextDocument document;
    document.setMarkdown(markdown, QTextDocument::MarkdownNoHTML);
    return document.toPlainText().simplified();
}

namespace {

class PasswordFieldInterface final : public QAccessibleObject, public QAccessibleActionInterface
{
public:
    explicit PasswordFieldInterface(PasswordFieldCover *cover) : QAccessibleObject(cover) { }

    [[nodiscard]] PasswordFieldCover *cover() const { return static_cast<PasswordFieldCover *>(object()); }

    [[nodiscard]] QWindow *window() const override { return cover()->window(); }

    // The nearest ancestor that lists this item among its children: items
    // without a role of their own are skipped by the tree.
    [[nodiscard]] QAccessibleInterface *parent() const override
    {
        QQuickWindow *window = cover()->window();
        for (QQuickItem *up = cover()->parentItem(); up; up = up->parentItem()) {
            if (window && up == window->contentItem())
                break;
            QAccessibleInterface *candidate = QAccessible::queryAccessibleInterface(up);
            if (candidate && candidate->indexOfChild(this) >= 0)
                return candidate;
        }
        return window ? QAccessible::queryAccessibleInterface(window) : nullptr;
    }
    [[nodiscard]] QAccessibleInterface *child(int) const override { return nullptr; }
    [[nodiscard]] int childCount() const override { return 0; }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    // Never the field's text: not as a value, not through a text interface.
    [[nodiscard]] QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name ? cover()->label() : QString();
    }
    [[nodiscard]] QAccessible::Role role() const override { return QAccessible::EditableText; }
    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State state;
        state.passwordEdit = true;
        state.editable = true;
        state.focusable = true;
        const QQuickItem *field = cover()->field();
        state.focused = field && field->hasActiveFocus();
        state.disabled = field && !field->isEnabled();
        const QQuickWindow *window = cover()->window();
        state.invisible = !window || !window->isVisible() || !cover()->isVisible() || qFuzzyIsNull(cover()->opacity());
        return state;
    }
    [[nodiscard]] QRect rect() const override
    {
        const QQuickWindow *window = cover()->window();
        if (!window || !cover()->isVisible())
            return {};
        const QRectF scene = cover()->mapRectToScene(QRectF(0, 0, cover()->width(), cover()->height()));
        return {window->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize()};
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    [[nodiscard]] QStringList actionNames() const override { return {setFocusAction()}; }
    void doAction(const QString &name) override
    {
        if (name == setFocusAction() && cover()->field())
            cover()->field()->forceActiveFocus(Qt::OtherFocusReason);
    }
    [[nodiscard]] QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

QAccessibleInterface *passwordFieldFactory(const QString &, QObject *object)
{
    auto *cover = qobject_cast<PasswordFieldCover *>(object);
    return cover ? new PasswordFieldInterface(cover) : nullptr;
}

} // namespace

PasswordFieldCover::PasswordFieldCover(QQuickItem *parent) : QQuickItem(parent)
{
    static const bool installed = (QAccessible::installFactory(passwordFieldFactory), true);
    Q_UNUSED(installed)
}

void PasswordFieldCover::setLabel(const QString &label)
{
    if (m_label == label)
        return;
    m_label = label;
    Q_EMIT labelChanged();
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void PasswordFieldCover::setField(QQuickItem *field)
{
    if (m_field == field)
        return;
    disconnect(m_focusConnection);
    m_field = field;
    if (field)
        m_focusConnection =
                connect(field, &QQuickItem::activeFocusChanged, this, &PasswordFieldCover::followFieldFocus);
    Q_EMIT fieldChanged();
}

void PasswordFieldCover::followFieldFocus()
{
    if (!QAccessible::isActive())
        return;
    QAccessible::State changed;
    changed.focused = true;
    QAccessibleStateChangeEvent stateChange(this, changed);
    QAccessible::updateAccessibility(&stateChange);
    if (m_field && m_field->hasActiveFocus()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

} // namespace talvora
