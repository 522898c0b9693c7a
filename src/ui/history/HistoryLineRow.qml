import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// One write of a run: what, where, how it ended, before → after, and the
// way back where there is one.
ItemDelegate {
    id: row
    required property var lineId
    required property string repository
    required property string label
    required property int status
    required property string statusWord
    required property string symbol
    required property string colorRole
    required property string change
    required property string message
    required property string when
    required property bool canRestore
    required property string refusal
    required property string sentence
    required property int index
    property bool restoring: false
    signal restoreRequested(var lineId)

    objectName: "historyLineRow"
    visible: !ListView.view || (y + height > ListView.view.contentY
                                && y < ListView.view.contentY + ListView.view.height)
    width: ListView.view ? ListView.view.width : implicitWidth
    padding: 0
    leftPadding: 16
    rightPadding: 12
    Accessible.role: Accessible.ListItem
    Accessible.name: sentence
    // Intro on the row does what its button does.
    Keys.onReturnPressed: if (row.canRestore) row.restoreRequested(row.lineId)
    Keys.onEnterPressed: if (row.canRestore) row.restoreRequested(row.lineId)

    background: Rectangle {
        color: Theme.sectionBackground
        Rectangle {
            visible: row.index > 0
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 46
            height: 1
            color: Theme.separator
        }
    }

    contentItem: RowLayout {
        spacing: 10
        UploadStatusIcon {
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 12
            size: 18
            box: 20
            status: row.status
            symbol: row.symbol
            colorRole: row.colorRole
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            spacing: 2
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Label {
                    Layout.fillWidth: true
                    text: row.label
                    font.family: Theme.monospace
                    font.pixelSize: Theme.detailSize
                    wrapMode: Text.WrapAnywhere
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Label {
                    Layout.alignment: Qt.AlignTop
                    text: row.statusWord
                    font.pixelSize: Theme.captionSize
                    color: row.status === UploadStatus.Failed ? Theme.red : Theme.secondary
                }
            }
            Label {
                Layout.fillWidth: true
                text: row.repository + " · " + row.when
                font.pixelSize: Theme.captionSize
                color: Theme.secondary
                elide: Text.ElideMiddle
                maximumLineCount: 1
            }
            Label {
                objectName: "historyChange"
                visible: text !== ""
                Layout.fillWidth: true
                text: row.change
                font.pixelSize: Theme.captionSize
                wrapMode: Text.Wrap
                maximumLineCount: 4
                elide: Text.ElideRight
            }
            Label {
                visible: text !== ""
                Layout.fillWidth: true
                text: row.message
                font.pixelSize: Theme.captionSize
                color: Theme.red
                wrapMode: Text.Wrap
                maximumLineCount: 4
                elide: Text.ElideRight
            }
            IconLabel {
                objectName: "historyRefusal"
                visible: row.refusal !== ""
                Layout.fillWidth: true
                icon: "lock.fill"
                text: row.refusal
                font.pixelSize: Theme.captionSize
                color: Theme.secondary
            }
            Button {
                objectName: "restoreButton"
                visible: row.canRestore
                enabled: !row.restoring
                flat: true
                leftPadding: 0
                rightPadding: 0
                topPadding: 2
                bottomPadding: 2
                topInset: 0
                bottomInset: 0
                Layout.preferredHeight: implicitContentHeight + topPadding + bottomPadding
                font.capitalization: Font.MixedCase
                font.pixelSize: Theme.footnoteSize
                text: "Restaurar valor anterior"
                Accessible.name: text + ": " + row.label + " en " + row.repository
                Material.foreground: Theme.accent
                onClicked: row.restoreRequested(row.lineId)
            }
        }
    }
}
