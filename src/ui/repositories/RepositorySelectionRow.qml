import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// One repository that can be ticked: the whole row toggles it.
ItemDelegate {
    id: row
    required property string fullName
    required property string name
    required property string owner
    required property bool isPrivate
    required property bool selected
    required property int index
    property bool showVisibility: true
    property bool first: index === 0
    property bool last: true

    signal toggled(string fullName)

    objectName: "selectionRow"
    // Only a row on screen is shown to a screen reader: the list also keeps
    // rows it does not draw, ahead of scrolling or for reuse.
    property bool pooled: false
    ListView.onPooled: pooled = true
    ListView.onReused: pooled = false
    visible: !ListView.view || (!pooled && y + height > ListView.view.contentY
                                && y < ListView.view.contentY + ListView.view.height)
    width: ListView.view ? ListView.view.width : implicitWidth
    implicitHeight: Math.max(52, contentItem.implicitHeight + 16)
    leftPadding: 32
    rightPadding: 32
    topPadding: 8
    bottomPadding: 8
    Accessible.role: Accessible.CheckBox
    Accessible.name: fullName
    Accessible.description: showVisibility ? (isPrivate ? "Privado" : "Público") : ""
    Accessible.checkable: true
    Accessible.checked: selected

    background: GroupedRowBackground {
        first: row.first
        last: row.last
        pressed: row.pressed
        separatorInset: 52
    }

    contentItem: RowLayout {
        spacing: 12
        Icon {
            objectName: "selectionMark"
            name: row.selected ? "checkmark.circle.fill" : "circle"
            size: 24
            color: row.selected ? Theme.accent : Theme.secondary
        }
        RepositoryRow {
            Layout.fillWidth: true
            name: row.name
            owner: row.owner
            isPrivate: row.isPrivate
            showVisibility: row.showVisibility
        }
    }

    onClicked: row.toggled(row.fullName)
}
