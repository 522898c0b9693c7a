import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// The repositories of one preset: tick catalogue entries, add typed names,
// select or clear many at once. Every change is written to the preset.
Page {
    id: page
    objectName: "repositorySelectionView"
    property string routeKey
    property string presetId
    property bool exists: true
    readonly property RepositorySelectionViewModel model: vm
    signal back()

    RepositorySelectionViewModel {
        id: vm
        services: Services
        presetId: page.presetId
    }

    background: Rectangle { color: Theme.groupedBackground }
    header: ColumnLayout {
        spacing: 0
        NavigationBar {
            Layout.fillWidth: true
            title: page.exists ? vm.title : ""
            leading: [
                BarButton {
                    objectName: "backButton"
                    text: "Atrás"
                    symbol: "chevron.left"
                    iconOnly: false
                    onClicked: page.back()
                }
            ]
            trailing: [
                BarButton {
                    id: menuButton
                    objectName: "selectionMenuButton"
                    visible: page.exists
                    text: "Selección"
                    symbol: "checklist"
                    onClicked: selectionMenu.popup(menuButton, menuButton.width - selectionMenu.width, menuButton.height)
                    Menu {
                        id: selectionMenu
                        objectName: "selectionMenu"
                        MenuItem {
                            objectName: "selectAllItem"
                            text: vm.selectAllTitle
                            enabled: vm.canSelectAll
                            onTriggered: vm.selectAllResults()
                            contentItem: IconLabel {
                                icon: "checkmark.circle"
                                text: vm.selectAllTitle
                                wrapMode: Text.NoWrap
                                color: vm.canSelectAll ? Theme.primary : Theme.tertiary
                            }
                        }
                        MenuItem {
                            objectName: "clearSelectionItem"
                            text: "Quitar selección"
                            enabled: vm.canClearSelection
                            onTriggered: vm.clearSelection()
                            contentItem: IconLabel {
                                icon: "xmark.circle"
                                text: "Quitar selección"
                                wrapMode: Text.NoWrap
                                color: vm.canClearSelection ? Theme.red : Theme.tertiary
                            }
                        }
                    }
                }
            ]
        }
        Rectangle {
            visible: page.exists
            Layout.fillWidth: true
            implicitHeight: search.implicitHeight + 12
            color: Theme.groupedBackground
            SearchField {
                id: search
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                text: vm.query
                onTextChanged: if (text !== vm.query) vm.query = text
            }
        }
    }

    RepositoryCatalogueList {
        visible: page.exists
        anchors.fill: parent
        vm: vm
        sections: Component {
            ColumnLayout {
                spacing: 0
                FormSection {
                    objectName: "candidateSection"
                    visible: vm.hasCandidate // qmllint disable unqualified
                    Layout.topMargin: 12
                    FormRow {
                        implicitHeight: 48
                        ItemDelegate {
                            objectName: "addCandidateButton"
                            Layout.fillWidth: true
                            Layout.leftMargin: -16
                            Layout.rightMargin: -16
                            leftPadding: 16
                            rightPadding: 16
                            Accessible.role: Accessible.Button
                            Accessible.name: vm.candidateTitle // qmllint disable unqualified
                            contentItem: IconLabel {
                                icon: "plus.circle.fill"
                                text: vm.candidateTitle // qmllint disable unqualified
                                font.pixelSize: Theme.bodySize
                                color: Theme.accent
                                wrapMode: Text.NoWrap
                                elide: Text.ElideMiddle
                            }
                            onClicked: vm.toggleSelection(vm.candidate) // qmllint disable unqualified
                        }
                    }
                    footerItems: [
                        Label {
                            width: parent ? parent.width : 0
                            text: vm.candidateFooter // qmllint disable unqualified
                            wrapMode: Text.Wrap
                            font.pixelSize: Theme.footnoteSize
                            color: Theme.secondary
                        }
                    ]
                }
            }
        }
        model: vm.rows
        sectioned: true
        delegate: RepositorySelectionRow {
            required property string kind
            required property int partRow
            objectName: kind === "manual" ? "manualAdditionRow" : "selectionRow"
            showVisibility: kind !== "manual"
            first: partRow === 0
            last: partRow === (kind === "manual" ? vm.manualAdditions.length : vm.resultCount) - 1 // qmllint disable unqualified
            onToggled: (name) => vm.toggleSelection(name)
        }
    }
}
