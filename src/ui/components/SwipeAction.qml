import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// A coloured button revealed by swiping a row.
Rectangle {
    id: action
    property string text
    property string icon
    signal triggered()

    width: 80
    height: parent ? parent.height : 60
    Accessible.role: Accessible.Button
    Accessible.name: text

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 2
        Icon { Layout.alignment: Qt.AlignHCenter; name: action.icon; size: 22; color: "white" }
        Label { Layout.alignment: Qt.AlignHCenter; text: action.text; color: "white"; font.pixelSize: Theme.footnoteSize }
    }
    MouseArea { anchors.fill: parent; onClicked: action.triggered() }
}
