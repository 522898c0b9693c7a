import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Talvora

// A modal sheet over the screen, rising from the bottom edge. It can be
// swiped or tapped away only while `dismissible`.
Popup {
    id: sheet
    property bool dismissible: true
    default property alias content: body.data

    parent: Overlay.overlay
    x: 0
    y: parent ? 24 : 0
    width: parent ? parent.width : 0
    height: parent ? parent.height - 24 : 0
    modal: true
    dim: true
    padding: 0
    closePolicy: dismissible ? (Popup.CloseOnEscape | Popup.CloseOnPressOutside) : Popup.NoAutoClose

    background: Rectangle {
        color: Theme.groupedBackground
        radius: 12
        Rectangle { // squares off the bottom corners
            anchors.bottom: parent.bottom
            width: parent.width
            height: 12
            color: parent.color
        }
    }
    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 800; to: 24; duration: 220; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "y"; to: sheet.parent ? sheet.parent.height : 800; duration: 180; easing.type: Easing.InCubic }
    }

    Item {
        id: body
        anchors.fill: parent
    }

    // Pulling the top edge down closes the sheet, while it may be closed.
    Item {
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 14
        Rectangle {
            anchors.centerIn: parent
            width: 36
            height: 5
            radius: 2.5
            color: Theme.tertiary
            opacity: sheet.dismissible ? 0.8 : 0.3
        }
        DragHandler {
            id: pull
            target: null
            enabled: sheet.dismissible
            yAxis.enabled: true
            xAxis.enabled: false
            onActiveChanged: {
                if (!active && pull.translation.y > 80 && sheet.dismissible)
                    sheet.close()
            }
        }
    }
}
