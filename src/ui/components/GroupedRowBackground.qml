import QtQuick
import Talvora

// The panel behind one row of a grouped list: inset from the edges, rounded
// at the first and last row, a separator above every other row.
Item {
    id: background
    property bool first: true
    property bool last: true
    property bool pressed: false
    property real separatorInset: 16

    Rectangle {
        id: panel
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        radius: background.first || background.last ? 10 : 0
        color: background.pressed ? "#E9E9EE" : Theme.sectionBackground
        Rectangle { // squares the corners away from the section's ends
            visible: background.first !== background.last
            anchors.left: parent.left
            anchors.right: parent.right
            y: background.first ? parent.height / 2 : 0
            height: parent.height / 2
            color: panel.color
        }
        Rectangle {
            visible: !background.first
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: background.separatorInset
            height: 1
            color: Theme.separator
        }
    }
}
