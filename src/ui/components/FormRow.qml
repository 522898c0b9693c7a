import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// One row of a form section: a label on the leading side (optional) and the
// content beside it.
Item {
    id: row
    property string label
    property bool separator: false
    default property alias content: contentRow.data
    property alias spacing: contentRow.spacing

    Layout.fillWidth: true
    implicitHeight: Math.max(48, contentRow.implicitHeight + 16)

    RowLayout {
        id: contentRow
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12
        Label {
            visible: row.label.length > 0
            text: row.label
            font.pixelSize: Theme.calloutSize
            color: Theme.primary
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
