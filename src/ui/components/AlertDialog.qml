import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.Material
import Talvora

// A centred alert: title, plain-text message and one "Aceptar" button.
// `shown` presents it; closing it by any means emits done(). With
// `closesItself` off, "Aceptar" and Escape only emit accepted() and the alert
// stays until `shown` turns false: for an alert that mirrors a state, so a
// later reason to show it is never lost to a close still under way.
Popup {
    id: alert
    property bool shown: false
    property bool closesItself: true
    property string title
    property string message
    signal done()
    signal accepted()

    // "Aceptar", by its button or by Intro.
    function acknowledge() {
        accepted()
        if (closesItself)
            close()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 80 : 280, 300)
    modal: true
    dim: true
    // Takes the keyboard while up: Escape and Intro answer it.
    focus: true
    padding: 0
    closePolicy: closesItself ? Popup.CloseOnEscape : Popup.NoAutoClose
    visible: shown
    onClosed: done()
    background: Rectangle { radius: 14; color: Theme.sectionBackground }

    contentItem: ColumnLayout {
        spacing: 0
        focus: true
        Keys.onEscapePressed: if (!alert.closesItself) alert.accepted()
        Keys.onReturnPressed: alert.acknowledge()
        Keys.onEnterPressed: alert.acknowledge()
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
            font.pixelSize: Theme.bodySize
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
            font.pixelSize: Theme.footnoteSize
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.separator }
        Button {
            objectName: "alertOk"
            Layout.fillWidth: true
            flat: true
            text: "Aceptar"
            font.pixelSize: Theme.bodySize
            font.bold: true
            font.capitalization: Font.MixedCase
            Material.foreground: Theme.accent
            onClicked: alert.acknowledge()
        }
    }
}
