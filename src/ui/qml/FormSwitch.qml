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
        Layout.topMargin: 6
        Layout.bottomMargin: 6
    }
    Switch {
        id: toggle
        objectName: row.objectName + "Switch"
        checked: row.checked
        Accessible.name: row.text
        onToggled: row.toggled(checked)
        // Drawn here: the style's knob needs an effect the software renderer lacks.
        indicator: Rectangle {
            implicitWidth: 51
            implicitHeight: 31
            x: toggle.leftPadding
            y: (toggle.height - height) / 2
            radius: height / 2
            color: toggle.checked ? Theme.green : "#E3E3E8"
            Behavior on color { ColorAnimation { duration: 150 } }
            Rectangle {
                width: 27
                height: 27
                radius: 13.5
                y: 2
                x: toggle.checked ? parent.width - width - 2 : 2
                color: "white"
                border.color: "#D0D0D5"
                border.width: toggle.checked ? 0 : 0.5
                Behavior on x { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
            }
        }
    }
}
