import QtQuick
import QtQuick.Templates as T
import Talvora

// A ring around whatever the keyboard is on: a control reached by Tab or a
// shortcut, or the current row of a list that has the focus. A control
// clicked with the mouse gets none, nor does a page holding the focus. The ring is drawn inside the item it
// marks, so it shows over sheets and dialogs too.
Item {
    id: frame
    readonly property Item focused: Window.activeFocusItem
    readonly property Item target: {
        const list = frame.focused as ListView
        if (list)
            return list.currentItem
        const control = frame.focused as T.Control
        if (control) {
            // A list hands its focus to its current row, by arrow or by Tab.
            const view = control.ListView.view
            if (view && view.currentItem === control)
                return control.focusReason !== Qt.MouseFocusReason ? control : null
            // Pages and other containers hold the focus for their content.
            if (control.focusPolicy === Qt.NoFocus)
                return null
            return frame.byKeyboard(control.focusReason) ? control : null
        }
        const field = frame.focused as T.TextField
        if (field)
            return frame.byKeyboard(field.focusReason) ? field : null
        const area = frame.focused as T.TextArea
        if (area)
            return frame.byKeyboard(area.focusReason) ? area : null
        return null
    }

    function byKeyboard(reason: int): bool {
        return reason !== Qt.MouseFocusReason && reason !== Qt.ActiveWindowFocusReason && reason !== Qt.OtherFocusReason
    }

    Rectangle {
        objectName: "focusRing"
        parent: frame.target ? frame.target : frame
        visible: frame.target !== null
        anchors.fill: parent
        z: 10000
        radius: 6
        color: "transparent"
        border.width: 2
        border.color: Theme.accent
    }
}
