import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// "Estado en GitHub": what applying the preset would change, read from GitHub
// when the screen opens and on pull to refresh.
Page {
    id: page
    property string routeKey
    property string presetId
    property bool exists: true
    readonly property GitHubStatusViewModel model: vm
    signal back()

    objectName: "gitHubStatusView"
    title: vm.title
    background: Rectangle { color: Theme.groupedBackground }

    GitHubStatusViewModel {
        id: vm
        services: Services
        presetId: page.presetId
        shown: page.visible
    }

    header: NavigationBar {
        title: vm.title
        leading: [ BackButton {} ]
    }

    PullToRefresh {
        flickable: list
        refreshing: vm.isReading
        onRefresh: vm.refresh()
    }

    ListView {
        id: list
        objectName: "statusSections"
        anchors.fill: parent
        model: vm.rows
        clip: true
        bottomMargin: removalBar.visible ? removalBar.height + 16 : 24
        ScrollIndicator.vertical: ScrollIndicator {}

        header: ColumnLayout {
            width: list.width // qmllint disable unqualified
            spacing: 0
            FormSection {
                Layout.topMargin: 12
                Layout.bottomMargin: 20
                FormRow {
                    implicitHeight: summaryColumn.implicitHeight + 24
                    ColumnLayout {
                        id: summaryColumn
                        Layout.fillWidth: true
                        spacing: 6
                        Label {
                            objectName: "statusSetName"
                            Layout.fillWidth: true
                            text: vm.presetName // qmllint disable unqualified
                            font.pixelSize: Theme.bodySize
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                        }
                        Label {
                            objectName: "statusSummary"
                            Layout.fillWidth: true
                            text: vm.summaryText // qmllint disable unqualified
                            font.pixelSize: Theme.footnoteSize
                            color: Theme.secondary
                            wrapMode: Text.Wrap
                        }
                        IconLabel {
                            objectName: "statusSecuritySummary"
                            visible: vm.securitySummaryText.length > 0 // qmllint disable unqualified
                            Layout.fillWidth: true
                            icon: "shield.lefthalf.filled"
                            text: vm.securitySummaryText // qmllint disable unqualified
                            font.pixelSize: Theme.footnoteSize
                            color: Theme.secondary
                            wrapMode: Text.Wrap
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                        Label {
                            objectName: "statusProgress"
                            visible: text.length > 0
                            Layout.fillWidth: true
                            text: vm.progressText // qmllint disable unqualified
                            font.pixelSize: Theme.footnoteSize
                            color: Theme.accent
                        }
                        IconLabel {
                            objectName: "statusPause"
                            visible: vm.pauseText.length > 0 // qmllint disable unqualified
                            Layout.fillWidth: true
                            icon: "hourglass"
                            text: vm.pauseText // qmllint disable unqualified
                            font.pixelSize: Theme.footnoteSize
                            color: Theme.orange
                        }
                    }
                }
                ToggleRow {
                    objectName: "onlyChangesToggle"
                    icon: "slider.horizontal.3"
                    text: "Solo con cambios"
                    checked: vm.onlyChanges // qmllint disable unqualified
                    onToggled: (on) => vm.onlyChanges = on // qmllint disable unqualified
                }
            }
            Label {
                objectName: "statusUnavailable"
                visible: text.length > 0
                Layout.fillWidth: true
                Layout.margins: 32
                horizontalAlignment: Text.AlignHCenter
                text: vm.unavailableText // qmllint disable unqualified
                font.pixelSize: Theme.subheadlineSize
                color: Theme.secondary
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "noChangesLabel"
                visible: vm.showNoChanges // qmllint disable unqualified
                Layout.fillWidth: true
                Layout.margins: 32
                horizontalAlignment: Text.AlignHCenter
                text: "Nada que cambiar: GitHub ya coincide con el preset."
                font.pixelSize: Theme.subheadlineSize
                color: Theme.secondary
                wrapMode: Text.Wrap
            }
        }

        // One row per repository header, reading state, error, notice or
        // line, each loaded from its own component.
        delegate: Loader {
            id: statusRow
            required property int index
            required property string kind
            required property var model
            width: list.width // qmllint disable unqualified
            sourceComponent: kind === "repository" ? headerComponent
                           : kind === "line" ? lineComponent : messageComponent

            Component {
                id: headerComponent
                // The repository's state and name; the gap above parts it
                // from the repository before.
                Item {
                    implicitHeight: headerRow.implicitHeight + 6 + (statusRow.index > 0 ? 20 : 0) // qmllint disable unqualified
                    RowLayout {
                        id: headerRow
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 6
                        anchors.leftMargin: 32
                        anchors.rightMargin: 32
                        spacing: 6
                        Icon {
                            visible: statusRow.model.sectionStatus !== GitHubStatusViewModel.Reading // qmllint disable unqualified
                            name: statusRow.model.failed ? "xmark.circle.fill" // qmllint disable unqualified
                                : statusRow.model.sectionStatus === GitHubStatusViewModel.Pending ? "circle.dotted" : "book.closed" // qmllint disable unqualified
                            size: 16
                            color: statusRow.model.failed ? Theme.red : Theme.secondary // qmllint disable unqualified
                        }
                        BusyIndicator {
                            visible: statusRow.model.sectionStatus === GitHubStatusViewModel.Reading // qmllint disable unqualified
                            running: visible
                            implicitWidth: 16
                            implicitHeight: 16
                            padding: 0
                        }
                        Label {
                            objectName: "statusRepository"
                            Layout.fillWidth: true
                            text: statusRow.model.repository // qmllint disable unqualified
                            font.pixelSize: Theme.footnoteSize
                            color: Theme.secondary
                            elide: Text.ElideMiddle
                            maximumLineCount: 1
                        }
                    }
                }
            }
            Component {
                id: messageComponent
                // "Leyendo…"/"Pendiente", the error or the notice.
                Item {
                    readonly property string kind: statusRow.kind // qmllint disable unqualified
                    implicitHeight: kind === "state" ? Math.max(48, messageLabel.implicitHeight + 16)
                                                     : messageLabel.implicitHeight + 20
                    GroupedRowBackground {
                        anchors.fill: parent
                        first: statusRow.model.first // qmllint disable unqualified
                        last: statusRow.model.last // qmllint disable unqualified
                    }
                    IconLabel {
                        id: messageLabel
                        objectName: parent.kind === "error" ? "statusError"
                                  : parent.kind === "notice" ? "statusNotice" : "statusState"
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.leftMargin: 32
                        anchors.rightMargin: 32
                        icon: parent.kind === "error" ? "exclamationmark.triangle.fill"
                            : parent.kind === "notice" ? "server.rack" : ""
                        text: statusRow.model.text // qmllint disable unqualified
                        font.pixelSize: parent.kind === "error" ? 12 : parent.kind === "notice" ? 13 : 14
                        color: parent.kind === "error" ? Theme.red : Theme.secondary
                        Accessible.role: Accessible.StaticText
                        Accessible.name: statusRow.model.text // qmllint disable unqualified
                    }
                }
            }
            Component {
                id: lineComponent
                Item {
                    id: lineRow
                    readonly property var modelData: statusRow.model.line // qmllint disable unqualified
                    implicitHeight: lineColumn.implicitHeight + 18
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.name + ": " + modelData.text
                    GroupedRowBackground {
                        anchors.fill: parent
                        first: statusRow.model.first // qmllint disable unqualified
                        last: statusRow.model.last // qmllint disable unqualified
                    }
                    RowLayout {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.leftMargin: 32
                        anchors.rightMargin: 32
                        spacing: 12
                        Icon {
                            Layout.alignment: Qt.AlignTop
                            Layout.topMargin: lineRow.modelData.firstInGroup ? 20 : 1
                            name: lineRow.modelData.symbol
                            size: 18
                            color: Theme[lineRow.modelData.colorRole] ?? Theme.secondary
                        }
                        ColumnLayout {
                            id: lineColumn
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                visible: lineRow.modelData.firstInGroup
                                Layout.fillWidth: true
                                text: lineRow.modelData.group.toUpperCase()
                                font.pixelSize: Theme.caption2Size
                                color: Theme.tertiary
                            }
                            Label {
                                Layout.fillWidth: true
                                text: lineRow.modelData.name
                                font.family: lineRow.modelData.group === "Secretos" ? Theme.monospace : Qt.application.font.family
                                font.pixelSize: Theme.detailSize
                                wrapMode: Text.WrapAnywhere
                            }
                            Label {
                                objectName: "statusLineText"
                                Layout.fillWidth: true
                                text: lineRow.modelData.text
                                font.pixelSize: Theme.captionSize
                                color: lineRow.modelData.colorRole === "orange" ? Theme.orange : Theme.secondary
                                wrapMode: Text.Wrap
                            }
                        }
                        // A name only on GitHub can be ticked for removal.
                        ToolButton {
                            objectName: "removalTick"
                            visible: lineRow.modelData.selectable
                            Layout.alignment: Qt.AlignVCenter
                            Accessible.role: Accessible.CheckBox
                            Accessible.name: "Seleccionar " + lineRow.modelData.name
                            Accessible.checkable: true
                            Accessible.checked: lineRow.modelData.selected
                            onClicked: vm.toggleSelected(lineRow.modelData.key) // qmllint disable unqualified
                            contentItem: Icon {
                                name: lineRow.modelData.selected ? "checkmark.circle.fill" : "circle"
                                size: 24
                                color: lineRow.modelData.selected ? Theme.accent : Theme.secondary
                            }
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        id: removalBar
        objectName: "removalBar"
        visible: vm.selectedCount > 0
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: removeButton.implicitHeight + 24
        color: Qt.rgba(0.97, 0.97, 0.98, 0.88)
        Rectangle { anchors.top: parent.top; width: parent.width; height: 1; color: Theme.separator }
        Button {
            id: removeButton
            objectName: "removeSelectedButton"
            anchors.fill: parent
            anchors.margins: 12
            anchors.topMargin: 8
            enabled: vm.canRemoveSelected
            font.capitalization: Font.MixedCase
            text: "Eliminar seleccionados…"
            Accessible.name: text
            onClicked: vm.requestRemoveSelected()
            background: Rectangle {
                implicitHeight: 52
                radius: 12
                color: !removeButton.enabled ? Theme.separator
                     : removeButton.pressed ? Qt.darker(Theme.red, 1.15) : Theme.red
            }
            contentItem: RowLayout {
                spacing: 8
                Item { Layout.fillWidth: true }
                Icon { name: "trash"; size: 20; color: removeButton.enabled ? "white" : Theme.tertiary }
                Label {
                    text: removeButton.text
                    color: removeButton.enabled ? "white" : Theme.tertiary
                    font.pixelSize: Theme.bodySize
                    font.weight: Font.DemiBold
                }
                Item { Layout.fillWidth: true }
            }
        }
    }

    ConfirmationDialog {
        objectName: "removalDialog"
        shown: vm.removal.shown
        title: vm.removal.title
        message: vm.removal.message
        actionText: "Eliminar"
        onAccepted: vm.removal.confirm()
        onDone: vm.removal.shown = false
    }
}
