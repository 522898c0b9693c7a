import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.Material
import Talvora

// Onboarding while no account is connected, the two main tabs otherwise, and
// the credential-store alert over both.
Item {
    id: root
    objectName: "rootView"
    readonly property RootViewModel model: vm

    RootViewModel {
        id: vm
        services: Services
    }

    Loader {
        id: content
        anchors.fill: parent
        sourceComponent: vm.showOnboarding ? onboarding : tabs
    }

    Component {
        id: onboarding
        OnboardingView {}
    }

    Component {
        id: tabs
        Page {
            objectName: "mainTabs"
            title: tabBar.currentIndex === 0 ? "Presets" : "Repositorios"
            background: Rectangle { color: Theme.groupedBackground }
            StackLayout {
                anchors.fill: parent
                currentIndex: tabBar.currentIndex
                PresetListView { id: presets }
                RepositoriesView { id: repositories }
            }
            Connections {
                target: vm // qmllint disable unqualified
                function onPresetsTabRequested() { tabBar.currentIndex = 0 } // qmllint disable unqualified
            }
            Shortcut {
                sequence: "Ctrl+N"
                onActivated: {
                    tabBar.currentIndex = 0 // qmllint disable unqualified
                    presets.model.addSet() // qmllint disable unqualified
                }
            }
            Shortcut {
                sequence: "Ctrl+,"
                onActivated: {
                    if (tabBar.currentIndex === 0) // qmllint disable unqualified
                        presets.model.showSettings = true // qmllint disable unqualified
                    else
                        repositories.model.showSettings = true // qmllint disable unqualified
                }
            }
            footer: TabBar {
                id: tabBar
                objectName: "tabBar"
                currentIndex: 0
                Material.background: "#F9F9F9"
                Material.accent: Theme.accent
                TabButton {
                    objectName: "presetsTab"
                    text: "Presets"
                    contentItem: TabContent { symbol: "slider.horizontal.3"; title: "Presets"; selected: tabBar.currentIndex === 0 }
                }
                TabButton {
                    objectName: "repositoriesTab"
                    text: "Repositorios"
                    contentItem: TabContent { symbol: "book.closed"; title: "Repositorios"; selected: tabBar.currentIndex === 1 }
                }
            }
        }
    }

    // Open exactly while there is an error; only clearing the error closes
    // it, so no later error is lost to a close.
    AlertDialog {
        id: storageAlert
        objectName: "storageAlert"
        // Above every sheet, whenever it opens.
        z: 1000
        focus: true
        shown: vm.hasStorageError
        closesItself: false
        title: "No se pudo acceder al Llavero"
        message: vm.storageAlertText
        onAccepted: vm.dismissStorageError()
    }

    // The journal's trouble, once: accepting it clears it.
    AlertDialog {
        objectName: "journalAlert"
        z: 999
        shown: vm.hasJournalProblem && !vm.hasStorageError
        closesItself: false
        title: "El historial tiene un problema"
        message: vm.journalAlertText
        onAccepted: vm.dismissJournalProblem()
    }
}
