import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// A repository as rows show it: its name over its owner, then whether it is
// private or public.
RowLayout {
    id: row
    property string name
    property string owner
    property bool isPrivate: false
    property bool showVisibility: true
    spacing: 12

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 1
        Label {
            Layout.fillWidth: true
            text: row.name
            font.pixelSize: Theme.bodySize
            color: Theme.primary
            elide: Text.ElideRight
        }
        Label {
            Layout.fillWidth: true
            visible: row.owner.length > 0
            text: row.owner
            font.pixelSize: Theme.captionSize
            color: Theme.secondary
            elide: Text.ElideRight
        }
    }
    Icon {
        objectName: "visibilityIcon"
        visible: row.showVisibility
        name: row.isPrivate ? "lock.fill" : "globe"
        size: 14
        color: Theme.tertiary
        Accessible.ignored: !visible
        Accessible.role: Accessible.Graphic
        Accessible.name: row.isPrivate ? "Privado" : "Público"
    }
}
