import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material

// A label with a leading symbol: icon, then text, side by side.
RowLayout {
    id: label
    property string icon
    property alias text: title.text
    property alias font: title.font
    property alias wrapMode: title.wrapMode
    property alias elide: title.elide
    property alias textFormat: title.textFormat
    property color color: Material.foreground
    property real iconSize: title.font.pixelSize * 1.15
    spacing: 8

    Icon {
        visible: label.icon.length > 0
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: Math.max(0, (title.font.pixelSize * 1.3 - height) / 2)
        name: label.icon
        size: label.iconSize
        color: label.color
    }
    Label {
        id: title
        Layout.fillWidth: true
        color: label.color
        wrapMode: Text.Wrap
    }
}
