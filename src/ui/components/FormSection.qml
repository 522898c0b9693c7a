import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// One section of a grouped form: optional header, the rows on a rounded
// panel, optional footer items under it.
ColumnLayout {
    id: section
    property string header
    property bool plain: false           // rows without the panel background
    default property alias rows: rowsColumn.data
    property alias footerItems: footerColumn.data
    property alias footerSpacing: footerColumn.spacing

    Layout.fillWidth: true
    Layout.leftMargin: 16
    Layout.rightMargin: 16
    spacing: 6

    Label {
        visible: section.header.length > 0
        text: section.header.toUpperCase()
        font.pixelSize: Theme.footnoteSize
        color: Theme.secondary
        Layout.leftMargin: 16
        Layout.fillWidth: true
        elide: Text.ElideRight
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: rowsColumn.implicitHeight
        visible: rowsColumn.children.length > 0
        radius: 10
        color: section.plain ? "transparent" : Theme.sectionBackground
        clip: true
        ColumnLayout {
            id: rowsColumn
            width: parent.width
            spacing: 0
        }
    }
    // A plain column: wrapped footer text reflows without a stale layout height.
    Column {
        id: footerColumn
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        visible: children.length > 0
        spacing: 8
    }
}
