import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// A form row with a symbol, a label and a switch.
FormRow {
    id: row
    property string icon
    property string text
    property bool checked
    property alias control: toggle
    signal toggled(bool checked)

    Icon {
        name: row.icon
        size: 20
        color: row.enabled ? Theme.accent : Theme.tertiary
    }
    Label {
        Layout.fillWidth: true
        text: row.text
        font.pixelSize: 16
        wrapMode: Text.Wrap
        color: row.enabled ? Theme.primary : Theme.tertiary
    }
    Switch {
        id: toggle
        checked: row.checked
        Accessible.name: row.text
        onToggled: row.toggled(checked)
        // Track and round knob, so on and off differ also when disabled.
        indicator: Rectangle {
            implicitWidth: 50
            implicitHeight: 30
            x: toggle.leftPadding
            y: (toggle.height - height) / 2
            radius: height / 2
            color: toggle.checked ? Theme.green : Theme.separator
            opacity: toggle.enabled ? 1 : 0.45
            Rectangle {
                width: 26
                height: 26
                radius: 13
                y: 2
                x: toggle.checked ? parent.width - width - 2 : 2
                color: "white"
                border.color: Qt.rgba(0, 0, 0, 0.08)
                Behavior on x { NumberAnimation { duration: 120 } }
            }
        }
    }
}
