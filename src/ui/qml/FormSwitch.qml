import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// A switch row: symbol and label, the switch on the trailing side.
FormRow {
    id: row
    property string icon
    property string text
    property bool checked
    signal toggled(bool checked)

    IconLabel {
        icon: row.icon
        text: row.text
        font.pixelSize: 16
        color: Theme.primary
        Layout.fillWidth: true
    }
    Switch {
        objectName: row.objectName + "Switch"
        checked: row.checked
        Material.accent: Theme.green
        Accessible.name: row.text
        onToggled: row.toggled(checked)
    }
}
