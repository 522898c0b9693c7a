import QtQuick
import QtQuick.Controls.Material

// Pull-to-refresh over a Flickable: pulling the top edge past the threshold
// and letting go emits refresh(); the spinner turns while `refreshing`.
BusyIndicator {
    id: control
    property Flickable flickable
    property bool refreshing: false
    property bool armed: false
    readonly property real threshold: 72
    signal refresh()

    anchors.horizontalCenter: parent.horizontalCenter
    y: 8
    z: 2
    width: 36
    height: 36
    running: visible
    visible: refreshing || armed
    Accessible.ignored: true

    Connections {
        target: control.flickable
        function onContentYChanged() {
            const f = control.flickable
            if (f.dragging && f.contentY < f.originY - control.threshold)
                control.armed = true
        }
        function onDraggingChanged() {
            if (!control.flickable.dragging && control.armed) {
                control.armed = false
                control.refresh()
            }
        }
    }
}
