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
    property bool destructive: true
    signal accepted()
    signal done()

    parent: Overlay.overlay
    modal: true
    dim: true
    width: parent ? parent.width - 16 : 0
    x: 8
    y: parent ? parent.height - height - 16 : 0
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
                        font.pixelSize: 14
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
                        font.pixelSize: 13
                        color: Theme.secondary
                    }
                }
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.separator }
                Button {
                    objectName: "dialogAction"
                    Layout.fillWidth: true
                    flat: true
                    text: dialog.actionText
                    font.pixelSize: 18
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
            text: "Cancelar"
            font.pixelSize: 18
            font.bold: true
            font.capitalization: Font.MixedCase
            Material.foreground: Theme.accent
            background: Rectangle { radius: 14; color: Theme.sectionBackground }
            onClicked: dialog.close()
        }
    }
}
