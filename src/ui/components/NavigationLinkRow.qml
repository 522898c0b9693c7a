import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// A form row that opens another screen (chevron) or an address (`external`).
ItemDelegate {
    id: row
    property string symbol
    property bool external: false
    property bool separator: false
    property int elide: Text.ElideNone

    Layout.fillWidth: true
    implicitHeight: 48
    padding: 0
    leftPadding: 16
    rightPadding: 16
    Accessible.role: external ? Accessible.Link : Accessible.Button
    Accessible.name: text

    contentItem: RowLayout {
        spacing: 12
        Icon {
            name: row.symbol
            size: 20
            color: Theme.accent
        }
        Label {
            Layout.fillWidth: true
            elide: row.elide
            text: row.text
            font.pixelSize: Theme.calloutSize
            maximumLineCount: 1
            color: row.external ? Theme.accent : Theme.primary
        }
        Icon {
            visible: !row.external
            name: "chevron.right"
            size: 18
            color: Theme.tertiary
        }
    }

    Rectangle {
        visible: row.separator
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        height: 1
        color: Theme.separator
    }
}
