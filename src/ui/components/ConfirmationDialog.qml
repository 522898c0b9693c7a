import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.Material
import Talvora

// An action sheet with a visible title, a message, one destructive action and
// the cancel choice. `shown` presents it; closing it by any means emits done().
// While `pendingText` is set, the action waits: disabled, saying so.
Popup {
    id: dialog
    property bool shown: false
    property string title
    property string message
    property string actionText
    property string pendingText
    property string cancelText: "Cancelar"
    property bool destructive: true
    readonly property bool actionWaits: pendingText.length > 0
    signal accepted()
    signal done()

    // Only a deliberate Return or Enter: a chord (the Ctrl+Return that opened
    // the dialog, pressed again) or a held key does nothing.
    function plainPress(event: KeyEvent): bool {
        return !event.isAutoRepeat && (event.modifiers & ~Qt.KeypadModifier) === Qt.NoModifier
    }

    // On a wide window it stands in the middle, as wide as on a phone.
    readonly property bool wide: parent ? parent.width >= Theme.wideWidth : false

    parent: Overlay.overlay
    modal: true
    dim: true
    width: !parent ? 0 : wide ? Theme.phoneWidth - 16 : parent.width - 16
    x: !parent ? 0 : wide ? Math.round((parent.width - width) / 2) : 8
    y: !parent ? 0 : wide ? Math.round((parent.height - height) / 2) : parent.height - height - 16
    // From the keyboard, Return confirms and Escape cancels.
    focus: true
    padding: 0
    background: Item {}
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    visible: shown
    onClosed: done()

    contentItem: ColumnLayout {
        spacing: 8
        Rectangle {
            Layout.fillWidth: true
            radius: 14
            color: Theme.sectionBackground
            implicitHeight: childrenRect.height
            ColumnLayout {
                width: parent.width
                spacing: 0
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.margins: 16
                    spacing: 4
                    Label {
                        objectName: "dialogTitle"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: dialog.title
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.detailSize
                        font.weight: Font.DemiBold
                        color: Theme.secondary
                    }
                    Label {
                        objectName: "dialogMessage"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: dialog.message
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.footnoteSize
                        color: Theme.secondary
                    }
                }
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.separator }
                Button {
                    objectName: "dialogAction"
                    Layout.fillWidth: true
                    focus: true
                    enabled: !dialog.actionWaits
                    Keys.onReturnPressed: (event) => { if (dialog.plainPress(event)) clicked() }
                    Keys.onEnterPressed: (event) => { if (dialog.plainPress(event)) clicked() }
                    flat: true
                    text: dialog.actionText
                    Accessible.name: dialog.actionWaits ? dialog.actionText + ": " + dialog.pendingText : dialog.actionText
                    font.pixelSize: Theme.title3Size
                    font.capitalization: Font.MixedCase
                    Material.foreground: dialog.destructive ? Theme.red : Theme.accent
                    contentItem: RowLayout {
                        spacing: 8
                        Item { Layout.fillWidth: true }
                        BusyIndicator {
                            objectName: "dialogActionBusy"
                            visible: dialog.actionWaits
                            running: visible
                            Layout.preferredWidth: 22
                            Layout.preferredHeight: 22
                        }
                        Label {
                            objectName: "dialogActionLabel"
                            text: dialog.actionWaits ? dialog.pendingText : dialog.actionText
                            font.pixelSize: Theme.title3Size
                            color: dialog.actionWaits ? Theme.secondary
                                   : dialog.destructive ? Theme.red : Theme.accent
                        }
                        Item { Layout.fillWidth: true }
                    }
                    onClicked: {
                        dialog.accepted()
                        dialog.close()
                    }
                }
            }
        }
        Button {
            objectName: "dialogCancel"
            // A waiting action cannot hold the focus: this takes it.
            readonly property bool takesFocus: dialog.opened && dialog.actionWaits
            onTakesFocusChanged: if (takesFocus) forceActiveFocus()
            Layout.fillWidth: true
            flat: true
            text: dialog.cancelText
            font.pixelSize: Theme.title3Size
            font.bold: true
            font.capitalization: Font.MixedCase
            Material.foreground: Theme.accent
            background: Rectangle { radius: 14; color: Theme.sectionBackground }
            Keys.onReturnPressed: (event) => { if (dialog.plainPress(event)) clicked() }
            Keys.onEnterPressed: (event) => { if (dialog.plainPress(event)) clicked() }
            onClicked: dialog.close()
        }
    }
}
