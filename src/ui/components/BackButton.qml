import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T
import Talvora

// The back button of a page pushed on a StackView, captioned with the title
// of the page below it.
BarButton {
    id: button
    objectName: "backButton"
    // The page this bar belongs to: the nearest ancestor held by a StackView.
    readonly property Item page: {
        let item = button.parent
        while (item && !item.StackView.view)
            item = item.parent
        return item
    }
    readonly property NavigationStack stack: page && page.StackView.view ? page.StackView.view.parent as NavigationStack : null
    readonly property T.Page previous: stack && page.StackView.index > 0
                                     ? stack.get(page.StackView.index - 1) as T.Page : null
    visible: previous !== null
    text: previous && previous.title ? previous.title : "Atrás"
    symbol: "chevron.left"
    shortcut: ShortcutKeys.back
    // A long title would squeeze the screen's own: the chevron alone then,
    // still named by that title.
    iconOnly: text.length > 10
    onClicked: stack.goBack()
}
