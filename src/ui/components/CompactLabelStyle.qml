import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material

// Row label layout: the icon at small scale, then the title, 3 points apart.
RowLayout {
    id: label
    property string icon
    property alias text: title.text
    property alias font: title.font
    property color color: Material.foreground
    // What a screen reader says in place of the text, when the text alone
    // does not tell what it is.
    property string accessibleName: title.text
    spacing: 3

    Icon {
        name: label.icon
        size: title.font.pixelSize * 0.85
        color: label.color
    }
    Label {
        id: title
        color: label.color
        maximumLineCount: 1
        elide: Text.ElideRight
        Layout.fillWidth: true
        Accessible.name: label.accessibleName
    }
}
