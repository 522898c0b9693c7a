import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// One preset of the list: badge, name, counts and when it was last sent.
SwipeDelegate {
    id: row
    required property string presetId
    required property string title
    required property string badgeSymbol
    required property bool hasProblems
    required property int secretCount
    required property string repositoriesLabel
    required property string sentText
    required property int index
    // Its pages are open beside the list.
    property bool opened: false

    signal openRequested(string id)
    signal duplicateRequested(string id)
    signal deleteRequested(string id)

    objectName: "setRow"
    // Only a row on screen is shown to a screen reader: the list also keeps
    // rows it does not draw, ahead of scrolling or for reuse.
    visible: !ListView.view || (y + height > ListView.view.contentY
                                && y < ListView.view.contentY + ListView.view.height)
    width: ListView.view ? ListView.view.width : implicitWidth
    padding: 0
    topPadding: 0
    bottomPadding: 0
    leftPadding: 16
    rightPadding: 12
    Accessible.name: title
    Accessible.selectable: true
    Accessible.selected: opened

    background: Rectangle {
        color: row.pressed ? "#E9E9EE" : row.opened ? Theme.selectedRowBackground : Theme.sectionBackground
        Rectangle {
            objectName: "openMark"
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
            anchors.leftMargin: 68
            height: 1
            color: Theme.separator
        }
    }

    contentItem: RowLayout {
        spacing: 12
        Rectangle {
            objectName: "badge"
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            Layout.alignment: Qt.AlignVCenter
            radius: 8
            color: row.hasProblems ? Theme.orange : Theme.accent
            Icon {
                anchors.centerIn: parent
                name: row.badgeSymbol
                size: 22
                color: "white"
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            spacing: 3
            Label {
                Layout.fillWidth: true
                text: row.title
                font.pixelSize: Theme.bodySize
                font.weight: Font.DemiBold
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                CompactLabelStyle {
                    icon: "key.fill"
                    text: row.secretCount
                    accessibleName: row.secretCount === 1 ? "1 secreto" : row.secretCount + " secretos"
                    font.pixelSize: Theme.detailSize
                    color: Theme.secondary
                    Layout.fillWidth: false
                }
                CompactLabelStyle {
                    icon: "book.closed.fill"
                    text: row.repositoriesLabel
                    font.pixelSize: Theme.detailSize
                    color: Theme.secondary
                    Layout.fillWidth: true
                }
            }
            Label {
                visible: row.sentText.length > 0
                text: row.sentText
                font.pixelSize: Theme.captionSize
                color: Theme.tertiary
            }
        }
        Icon {
            name: "chevron.right"
            size: 20
            color: Theme.tertiary
        }
    }

    onClicked: {
        // A tap on a row whose actions are showing only hides them.
        if (Math.abs(swipe.position) < 0.5)
            row.openRequested(row.presetId)
        else
            swipe.close()
    }

    // A full swipe (past most of the row) performs the first action. The
    // handler only watches the finger; the delegate still does the swiping.
    PointHandler {
        id: fullSwipe
        property real lastDx: 0
        property bool closeWhenOpen: false
        acceptedButtons: Qt.LeftButton
        grabPermissions: PointerHandler.ApprovesTakeOverByAnything
        onTranslationChanged: if (active) lastDx = translation.x
        onActiveChanged: {
            if (active) {
                lastDx = 0
            } else if (-lastDx > row.width * 0.6) {
                // The delegate settles open first; it closes once there.
                closeWhenOpen = true
                row.deleteRequested(row.presetId)
            }
        }
    }
    onPressAndHold: contextMenu.popup()

    swipe.onCompleted: {
        if (fullSwipe.closeWhenOpen) {
            fullSwipe.closeWhenOpen = false
            swipe.close()
        }
    }

    swipe.right: Row {
        anchors.right: parent.right
        height: parent.height
        SwipeAction {
            text: "Duplicar"
            icon: "plus.square.on.square"
            color: Theme.indigo
            onTriggered: { row.swipe.close(); row.duplicateRequested(row.presetId) } // qmllint disable unqualified
        }
        SwipeAction {
            text: "Eliminar"
            icon: "trash"
            color: Theme.red
            onTriggered: { row.swipe.close(); row.deleteRequested(row.presetId) } // qmllint disable unqualified
        }
    }

    Menu {
        id: contextMenu
        MenuItem {
            text: "Duplicar"
            onTriggered: row.duplicateRequested(row.presetId)
            contentItem: IconLabel { icon: "plus.square.on.square"; text: "Duplicar"; wrapMode: Text.NoWrap }
        }
        MenuItem {
            text: "Eliminar…"
            onTriggered: row.deleteRequested(row.presetId)
            contentItem: RowLayout {
                spacing: 16
                IconLabel { Layout.fillWidth: true; icon: "trash"; text: "Eliminar…"; color: Theme.red; wrapMode: Text.NoWrap }
                Label { text: ShortcutKeys.remove; font.pixelSize: Theme.footnoteSize; color: Theme.secondary }
            }
        }
    }
}
