import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// The top bar of a screen: inline title, optional leading and trailing items.
ToolBar {
    id: bar
    property string title
    property alias leading: leadingRow.data
    property alias trailing: trailingRow.data
    property bool largeTitle: false

    Material.background: Theme.groupedBackground
    Material.foreground: Theme.primary
    Material.elevation: 0
    implicitHeight: largeTitle ? 96 : 52

    Item {
        anchors.fill: parent
        RowLayout {
            id: leadingRow
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.top: parent.top
            height: 52
        }
        Label {
            visible: !bar.largeTitle
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            height: 52
            width: Math.min(implicitWidth, parent.width - 2 * Math.max(leadingRow.width, trailingRow.width) - 32)
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: bar.title
            textFormat: Text.PlainText
            font.pixelSize: Theme.bodySize
            font.weight: Font.DemiBold
        }
        Label {
            visible: bar.largeTitle
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 6
            text: bar.title
            font.pixelSize: Theme.largeTitleSize
            font.bold: true
        }
        RowLayout {
            id: trailingRow
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.top: parent.top
            height: 52
        }
    }
}
