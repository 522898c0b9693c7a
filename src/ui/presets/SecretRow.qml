import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// One secret of the preset: its name over the shape of its value (never the
// value), a warning mark when the name has a problem or is a duplicate.
RemovableRow {
    id: row
    required property string secretId
    required property string title
    required property bool unnamed
    required property string detail
    required property bool hasWarning
    required property string warningText
    required property int index
    // "Eliminar de los repositorios…" can be asked for.
    property bool canRemoveFromRepositories: false
    // The item lives in an organization: its actions are the organization's.
    property bool organization: false
    signal openRequested(string id)
    signal removeFromRepositoriesRequested(string id)
    signal removeAccessRequested(string id)
    signal deleteFromOrganizationRequested(string id)

    objectName: "secretRow"
    firstRow: index === 0
    text: title
    Accessible.description: hasWarning ? detail + ". " + warningText : detail

    contentItem: RowLayout {
        spacing: 8
        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 2
            Label {
                objectName: "secretTitle"
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                font.family: Theme.monospace
                font.pixelSize: Theme.calloutSize
                color: row.unnamed ? Theme.secondary : Theme.primary
                elide: Text.ElideRight
            }
            Label {
                objectName: "secretDetail"
                Layout.fillWidth: true
                text: row.detail
                font.pixelSize: Theme.captionSize
                color: Theme.secondary
                elide: Text.ElideRight
            }
        }
        Icon {
            objectName: "secretWarning"
            visible: row.hasWarning
            name: "exclamationmark.triangle.fill"
            size: 20
            color: Theme.orange
            Accessible.ignored: false
            Accessible.role: Accessible.StaticText
            Accessible.name: row.warningText
        }
        // The row's actions, reachable by Tab and by a screen reader; a
        // long press or a right click opens the same menu.
        BarButton {
            objectName: "secretActionsButton"
            visible: !row.unnamed
            text: "Acciones de " + row.title
            symbol: "ellipsis.circle"
            onClicked: row.openActions()
        }
        Icon {
            name: "chevron.right"
            size: 20
            color: Theme.tertiary
        }
    }

    function openActions() {
        if (!row.unnamed)
            actionsMenu.popup(row, row.width - actionsMenu.width - 16, row.height)
    }

    onClicked: if (tapShouldAct()) row.openRequested(row.secretId)
    onPressAndHold: openActions()

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: row.openActions()
    }

    Menu {
        id: actionsMenu
        objectName: "secretActionsMenu"
        MenuItem {
            objectName: "removeFromRepositoriesItem"
            text: "Eliminar de los repositorios…"
            visible: !row.organization
            height: visible ? implicitHeight : 0
            enabled: row.canRemoveFromRepositories && visible
            onTriggered: row.removeFromRepositoriesRequested(row.secretId)
            contentItem: IconLabel {
                icon: "trash"
                text: "Eliminar de los repositorios…"
                wrapMode: Text.NoWrap
                color: row.canRemoveFromRepositories ? Theme.red : Theme.tertiary
            }
        }
        MenuItem {
            objectName: "removeAccessItem"
            text: "Quitar el acceso a los repositorios del preset…"
            visible: row.organization
            height: visible ? implicitHeight : 0
            enabled: row.canRemoveFromRepositories && visible
            onTriggered: row.removeAccessRequested(row.secretId)
            contentItem: IconLabel {
                icon: "minus.circle"
                text: "Quitar el acceso a los repositorios del preset…"
                wrapMode: Text.NoWrap
                color: row.canRemoveFromRepositories ? Theme.red : Theme.tertiary
            }
        }
        MenuItem {
            objectName: "deleteFromOrganizationItem"
            text: "Eliminar de la organización…"
            visible: row.organization
            height: visible ? implicitHeight : 0
            enabled: row.canRemoveFromRepositories && visible
            onTriggered: row.deleteFromOrganizationRequested(row.secretId)
            contentItem: IconLabel {
                icon: "trash"
                text: "Eliminar de la organización…"
                wrapMode: Text.NoWrap
                color: row.canRemoveFromRepositories ? Theme.red : Theme.tertiary
            }
        }
    }
}
