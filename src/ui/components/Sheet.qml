import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Talvora

// A modal sheet over the screen, rising from the bottom edge; on a wide
// window a dialog of the phone's width in the middle. It can be swiped or
// tapped away only while `dismissible`.
Popup {
    id: sheet
    property bool dismissible: true
    default property alias content: body.data
    readonly property bool wide: parent ? parent.width >= Theme.wideWidth : false
    readonly property real restingY: !parent ? 0 : wide ? Math.round((parent.height - height) / 2) : 24

    parent: Overlay.overlay
    x: parent && wide ? Math.round((parent.width - width) / 2) : 0
    y: restingY
    width: !parent ? 0 : wide ? Theme.phoneWidth : parent.width
    height: !parent ? 0 : wide ? Math.min(parent.height - 48, Theme.phoneHeight - 24) : parent.height - 24
    modal: true
    dim: true
    padding: 0
    // Escape reaches the sheet on top.
    focus: true
    closePolicy: dismissible ? (Popup.CloseOnEscape | Popup.CloseOnPressOutside) : Popup.NoAutoClose

    background: Rectangle {
        color: Theme.groupedBackground
        radius: 12
        Rectangle { // squares off the bottom corners, at the window's edge
            visible: !sheet.wide
            anchors.bottom: parent.bottom
            width: parent.width
            height: 12
            color: parent.color
        }
    }
    enter: wide ? fadeIn : riseIn
    exit: wide ? fadeOut : sinkOut
    readonly property Transition riseIn: Transition {
        PropertyAction { property: "opacity"; value: 1 }
        PropertyAction { property: "scale"; value: 1 }
        NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 800; to: sheet.restingY; duration: 220; easing.type: Easing.OutCubic }
    }
    readonly property Transition sinkOut: Transition {
        NumberAnimation { property: "y"; to: sheet.parent ? sheet.parent.height : 800; duration: 180; easing.type: Easing.InCubic }
    }
    readonly property Transition fadeIn: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150; easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 0.96; to: 1; duration: 150; easing.type: Easing.OutCubic }
    }
    readonly property Transition fadeOut: Transition {
        NumberAnimation { property: "opacity"; to: 0; duration: 120; easing.type: Easing.InCubic }
    }

    // Never wider than is readable, between phone and wide windows.
    Item {
        id: body
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, Theme.readableWidth)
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
            visible: !sheet.wide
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
