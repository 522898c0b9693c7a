import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.Material
import Talvora

// An action sheet with a visible title, a message, one destructive action and
// the cancel choice. `shown` presents it; closing it by any means emits done().
Popup {
    id: dialog
    property bool shown: false
    property string title
    property string message
    property string actionText
    property string cancelText: "Cancelar"
    property bool destructive: true
    signal accepted()
    signal done()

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
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    flat: true
                    text: dialog.actionText
                    font.pixelSize: Theme.title3Size
                    font.capitalization: Font.MixedCase
                    Material.foreground: dialog.destructive ? Theme.red : Theme.accent
                    onClicked: {
                        dialog.accepted()
                        dialog.close()
                    }
                }
            }
        }
        Button {
            objectName: "dialogCancel"
            Layout.fillWidth: true
            flat: true
            text: dialog.cancelText
            font.pixelSize: Theme.title3Size
            font.bold: true
            font.capitalization: Font.MixedCase
            Material.foreground: Theme.accent
            background: Rectangle { radius: 14; color: Theme.sectionBackground }
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: dialog.close()
        }
    }
}
