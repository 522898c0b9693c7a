import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// A form row with one destructive trailing swipe action; a full swipe (past
// most of the row) performs it.
SwipeDelegate {
    id: row
    property string actionText: "Eliminar"
    property string actionIcon: "trash"
    property bool firstRow: false
    signal removeRequested()

    Layout.fillWidth: true
    padding: 0
    topPadding: 0
    bottomPadding: 0
    leftPadding: 16
    rightPadding: 16
    Accessible.name: text

    background: Rectangle {
        color: row.pressed ? "#E9E9EE" : Theme.sectionBackground
        Rectangle {
            visible: !row.firstRow
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            height: 1
            color: Theme.separator
        }
    }

    // A tap on a row showing its action only hides it.
    function tapShouldAct() {
        if (Math.abs(swipe.position) < 0.5)
            return true
        swipe.close()
        return false
    }

    // The removal destroys this row, so it waits until the pointer event
    // that asked for it has been delivered.
    Timer {
        id: removal
        interval: 0
        onTriggered: row.removeRequested()
    }

    PointHandler {
        id: fullSwipe
        property real lastDx: 0
        acceptedButtons: Qt.LeftButton
        grabPermissions: PointerHandler.ApprovesTakeOverByAnything
        onTranslationChanged: if (active) lastDx = translation.x
        onActiveChanged: {
            if (active)
                lastDx = 0
            else if (-lastDx > row.width * 0.6)
                removal.start()
        }
    }

    swipe.right: SwipeAction {
        anchors.right: parent.right
        text: row.actionText // qmllint disable unqualified
        icon: row.actionIcon // qmllint disable unqualified
        color: Theme.red
        onTriggered: {
            row.swipe.close() // qmllint disable unqualified
            removal.start()
        }
    }
}
