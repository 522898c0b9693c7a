import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// Second tab: the repository browser. Searching the catalogue, opening a
// listed or typed repository on the tab's own stack, the settings sheet.
Item {
    id: screen
    objectName: "repositoriesView"
    readonly property RepositoriesViewModel model: vm

    RepositoriesViewModel {
        id: vm
        services: Services
    }

    // The one way into a repository's settings screen.
    function openRepository(fullName) {
        stack.show(repositorySettingsPage, { repository: fullName })
    }

    Component {
        id: repositorySettingsPage
        RepositorySettingsView {}
    }

    NavigationStack {
        id: stack
        objectName: "repositoriesStack"
        anchors.fill: parent
        initialItem: listPage
        emptySymbol: "book.closed"
    }

    Page {
        id: listPage
        title: "Repositorios"
        background: Rectangle { color: Theme.groupedBackground }
        header: ColumnLayout {
            spacing: 0
            NavigationBar {
                Layout.fillWidth: true
                title: listPage.title
                largeTitle: true
                leading: [
                    BarButton {
                        objectName: "settingsButton"
                        text: "Ajustes"
                        symbol: "person.crop.circle"
                        shortcut: ShortcutKeys.settings
                        onClicked: vm.showSettings = true
                    }
                ]
            }
            Rectangle {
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
                                objectName: "openCandidateButton"
                                Layout.fillWidth: true
                                Layout.leftMargin: -16
                                Layout.rightMargin: -16
                                leftPadding: 16
                                rightPadding: 16
                                Accessible.role: Accessible.Button
                                Accessible.name: vm.candidateTitle // qmllint disable unqualified
                                contentItem: RowLayout {
                                    spacing: 8
                                    IconLabel {
                                        Layout.fillWidth: true
                                        icon: "arrow.right.circle.fill"
                                        text: vm.candidateTitle // qmllint disable unqualified
                                        font.pixelSize: Theme.bodySize
                                        color: Theme.accent
                                        wrapMode: Text.NoWrap
                                        elide: Text.ElideMiddle
                                    }
                                    Icon { name: "chevron.right"; size: 20; color: Theme.tertiary }
                                }
                                onClicked: screen.openRepository(vm.candidate) // qmllint disable unqualified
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
            delegate: ItemDelegate {
                id: entry
                required property string fullName
                required property string name
                required property string owner
                required property bool isPrivate
                required property int index
                objectName: "repositoryLink"
                // Only a row on screen is shown to a screen reader: the list also keeps
                // rows it does not draw, ahead of scrolling or for reuse.
                property bool pooled: false
                ListView.onPooled: pooled = true
                ListView.onReused: pooled = false
                visible: !entry.ListView.view || (!pooled && y + height > entry.ListView.view.contentY
                                                                                                                                && y < entry.ListView.view.contentY + entry.ListView.view.height)
                width: ListView.view.width
                implicitHeight: Math.max(52, contentItem.implicitHeight + 16)
                leftPadding: 32
                rightPadding: 28
                topPadding: 8
                bottomPadding: 8
                Accessible.role: Accessible.Button
                Accessible.name: fullName
                Accessible.description: isPrivate ? "Privado" : "Público"
                background: GroupedRowBackground {
                    first: entry.index === 0
                    last: entry.ListView.view && entry.index === entry.ListView.view.count - 1
                    pressed: entry.pressed
                }
                contentItem: RowLayout {
                    spacing: 12
                    RepositoryRow {
                        Layout.fillWidth: true
                        name: entry.name
                        owner: entry.owner
                        isPrivate: entry.isPrivate
                    }
                    Icon { name: "chevron.right"; size: 20; color: Theme.tertiary }
                }
                onClicked: screen.openRepository(fullName) // qmllint disable unqualified
            }
        }
    }

    // F5 reloads the catalogue while no repository is open beside it.
    Shortcut {
        sequence: "F5"
        enabled: screen.visible && stack.depth === 1
        onActivated: vm.refresh()
    }

    Sheet {
        id: settingsSheet
        objectName: "settingsSheet"
        visible: vm.showSettings
        onClosed: vm.showSettings = false
        Loader {
            anchors.fill: parent
            active: settingsSheet.visible
            sourceComponent: SettingsView {
                onDismiss: vm.showSettings = false // qmllint disable unqualified
            }
        }
    }
}
