import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// A form row with a symbol, a label and a switch. The switch is named by the
// label for a screen reader.
FormRow {
    id: row
    property string icon
    property string text
    property bool checked
    // The symbol in the accent colour (lists of settings); untinted, in the
    // label's colour and closer to it, as in an IconLabel (forms that mix
    // these rows with text fields).
    property bool tinted: true
    signal toggled(bool checked)

    Icon {
        // Untinted, symbol and label sit closer, as in an IconLabel.
        Layout.rightMargin: row.tinted ? 0 : -4
        name: row.icon
        size: row.tinted ? 20 : 16 * 1.15
        color: !row.enabled ? Theme.tertiary : row.tinted ? Theme.accent : Theme.primary
    }
    Label {
        // Takes what the trailing part leaves, wrapping if needed.
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.topMargin: row.tinted ? 0 : 6
        Layout.bottomMargin: row.tinted ? 0 : 6
        text: row.text
        font.pixelSize: Theme.calloutSize
        wrapMode: Text.Wrap
        color: row.enabled ? Theme.primary : Theme.tertiary
    }
    Switch {
        id: toggle
        checked: row.checked
        Accessible.name: row.text
        onToggled: row.toggled(checked)
        // Drawn here: the style's knob needs an effect the software renderer
        // lacks. Track and round knob, so on and off differ also when disabled.
        indicator: Rectangle {
            implicitWidth: 50
            implicitHeight: 30
            x: toggle.leftPadding
            y: (toggle.height - height) / 2
            radius: height / 2
            color: toggle.checked ? Theme.green : Theme.separator
            opacity: toggle.enabled ? 1 : 0.45
            Behavior on color { ColorAnimation { duration: 150 } }
            Rectangle {
                width: 26
                height: 26
                radius: 13
                y: 2
                x: toggle.checked ? parent.width - width - 2 : 2
                color: "white"
                border.color: Qt.rgba(0, 0, 0, 0.08)
                Behavior on x { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
            }
        }
    }
}
