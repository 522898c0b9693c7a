import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// Symbol above caption, as a tab item.
ColumnLayout {
    property string symbol
    property string title
    property bool selected
    spacing: 2
    Icon {
        Layout.alignment: Qt.AlignHCenter
        name: parent.symbol
        size: 24
        color: parent.selected ? Theme.accent : Theme.tertiary
    }
    Label {
        Layout.alignment: Qt.AlignHCenter
        text: parent.title
        font.pixelSize: Theme.caption2Size
        font.capitalization: Font.MixedCase
        color: parent.selected ? Theme.accent : Theme.tertiary
    }
}
