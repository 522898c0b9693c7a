import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.Material
import Talvora

// A centred alert: title, plain-text message and one "Aceptar" button.
// `shown` presents it; closing it by any means emits done().
Popup {
    id: alert
    property bool shown: false
    property string title
    property string message
    signal done()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 80 : 280, 300)
    modal: true
    dim: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    visible: shown
    onClosed: done()
    background: Rectangle { radius: 14; color: Theme.sectionBackground }

    contentItem: ColumnLayout {
        spacing: 0
        Label {
            objectName: "alertTitle"
            Layout.fillWidth: true
            Layout.topMargin: 20
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: alert.title
            font.pixelSize: 17
            font.weight: Font.DemiBold
        }
        Label {
            objectName: "alertMessage"
            Layout.fillWidth: true
            Layout.topMargin: 4
            Layout.bottomMargin: 20
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: alert.message
            font.pixelSize: 13
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.separator }
        Button {
            objectName: "alertOk"
            Layout.fillWidth: true
            flat: true
            text: "Aceptar"
            font.pixelSize: 17
            font.bold: true
            font.capitalization: Font.MixedCase
            Material.foreground: Theme.accent
            onClicked: alert.close()
        }
    }
}
