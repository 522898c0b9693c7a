import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// One run of the journal: its preset, destination, when, and its counts.
ItemDelegate {
    id: row
    required property var runId
    required property string title
    required property string detail
    required property string when
    required property string counts
    required property bool failed
    required property bool incomplete
    required property bool running
    required property string sentence
    required property int index
    // Its lines are open beside the list, or on screen.
    property bool opened: false

    objectName: "historyRunRow"
    // Only a row on screen is shown to a screen reader.
    visible: !ListView.view || (y + height > ListView.view.contentY
                                && y < ListView.view.contentY + ListView.view.height)
    width: ListView.view ? ListView.view.width : implicitWidth
    padding: 0
    leftPadding: 16
    rightPadding: 12
    Accessible.role: Accessible.Button
    Accessible.name: sentence
    Accessible.selectable: true
    Accessible.selected: opened

    background: Rectangle {
        color: row.pressed ? "#E9E9EE" : row.opened ? Theme.selectedRowBackground : Theme.sectionBackground
        Rectangle {
            visible: row.opened
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: 4
            color: Theme.accent
        }
        Rectangle {
            visible: row.index > 0
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            height: 1
            color: Theme.separator
        }
    }

    contentItem: RowLayout {
        spacing: 10
        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: row.title
                font.pixelSize: Theme.calloutSize
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Label {
                Layout.fillWidth: true
                visible: text !== ""
                text: row.detail
                font.pixelSize: Theme.footnoteSize
                color: Theme.secondary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Label {
                Layout.fillWidth: true
                text: row.when
                font.pixelSize: Theme.captionSize
                color: Theme.secondary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            IconLabel {
                Layout.fillWidth: true
                icon: row.incomplete || row.failed ? "exclamationmark.triangle.fill" : ""
                text: row.counts + (row.incomplete ? " · incompleta" : "")
                font.pixelSize: Theme.captionSize
                color: row.incomplete || row.failed ? Theme.orange : Theme.secondary
            }
        }
        Icon {
            Layout.alignment: Qt.AlignVCenter
            name: "chevron.right"
            size: 18
            color: Theme.tertiary
        }
    }
}
