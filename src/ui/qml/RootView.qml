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
        onHasStorageErrorChanged: root.followStorageError()
    }
    Component.onCompleted: followStorageError()

    // The alert is open exactly while there is an error; opening again during
    // its close animation brings it back.
    function followStorageError() {
        if (vm.hasStorageError)
            storageAlert.open()
        else
            storageAlert.close()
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

    Popup {
        id: storageAlert
        objectName: "storageAlert"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 80 : 280, 300)
        modal: true
        dim: true
        padding: 0
        // Above every sheet, whenever it opens.
        z: 1000
        focus: true
        // Only clearing the error closes it, so no later error is lost to a close.
        closePolicy: Popup.NoAutoClose
        background: Rectangle { radius: 14; color: Theme.sectionBackground }
        contentItem: ColumnLayout {
            spacing: 0
            focus: true
            Keys.onEscapePressed: vm.dismissStorageError()
            Label {
                Layout.fillWidth: true
                Layout.topMargin: 20
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "No se pudo acceder al Llavero"
                font.pixelSize: 17
                font.weight: Font.DemiBold
            }
            Label {
                objectName: "storageAlertMessage"
                Layout.fillWidth: true
                Layout.topMargin: 4
                Layout.bottomMargin: 20
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: vm.storageAlertText
                font.pixelSize: 13
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: Theme.separator }
            Button {
                objectName: "storageAlertOk"
                Layout.fillWidth: true
                flat: true
                text: "Aceptar"
                font.pixelSize: 17
                font.bold: true
                font.capitalization: Font.MixedCase
                Material.foreground: Theme.accent
                onClicked: vm.dismissStorageError()
            }
        }
    }
}
