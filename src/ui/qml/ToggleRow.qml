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
        Material.accent: Theme.green
        onToggled: row.toggled(checked)
    }
}
