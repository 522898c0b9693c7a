import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// The action of a branch tool: a symbol and a title, with a spinner at the
// trailing end while it runs.
ItemDelegate {
    id: row
    property string symbol
    property bool busy: false

    Layout.fillWidth: true
    implicitHeight: 48
    padding: 0
    leftPadding: 16
    rightPadding: 16
    Accessible.role: Accessible.Button
    Accessible.name: text

    contentItem: RowLayout {
        spacing: 12
        Icon {
            name: row.symbol
            size: 20
            color: row.enabled ? Theme.accent : Theme.tertiary
        }
        Label {
            Layout.fillWidth: true
            text: row.text
            font.pixelSize: Theme.calloutSize
            color: row.enabled ? Theme.accent : Theme.tertiary
        }
        BusyIndicator {
            objectName: "actionIndicator"
            visible: row.busy
            running: row.busy
            implicitWidth: 24
            implicitHeight: 24
            padding: 0
        }
    }
}
