import QtQuick
import QtQuick.Controls.Material
import Talvora

// Where an apply line or a repository of the run stands: a busy indicator
// while it runs, else its symbol in its colour (both from UploadStatus).
Item {
    id: statusIcon
    property int status: UploadStatus.Pending
    property string symbol
    property string colorRole
    property int size: 18
    property int box: size + 2
    implicitWidth: box
    implicitHeight: box

    Icon {
        anchors.centerIn: parent
        visible: statusIcon.status !== UploadStatus.Running
        size: statusIcon.size
        name: statusIcon.symbol
        color: Theme[statusIcon.colorRole] ?? Theme.secondary
    }
    BusyIndicator {
        anchors.centerIn: parent
        visible: statusIcon.status === UploadStatus.Running
        running: visible
        width: statusIcon.box
        height: statusIcon.box
        padding: 0
    }
}
