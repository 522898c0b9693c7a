import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// First tab: the presets, the navigation stack of the tab and its sheets.
Item {
    id: screen
    objectName: "presetListView"
    readonly property PresetListViewModel model: vm

    PresetListViewModel {
        id: vm
        services: Services
    }

    // The catalogue is loaded whenever the tab is shown with an empty one.
    onVisibleChanged: if (visible) vm.appear()
    Component.onCompleted: if (visible) vm.appear()

    NavigationStack {
        id: stack
        objectName: "presetStack"
        anchors.fill: parent
        initialItem: listPage
        emptySymbol: "slider.horizontal.3"
        routes: vm.routes
        // The editor titles itself from its preset, live.
        pageFor: (route) => route.kind === "set"
                 ? { component: editorPage, properties: { routeKey: route.key, presetId: route.id, exists: route.exists } }
                 : route.kind === "githubStatus"
                 ? { component: statusPage, properties: { routeKey: route.key, presetId: route.id, exists: route.exists } }
                 : route.kind === "history" || route.kind === "latestRun"
                 ? { component: historyPage,
                     properties: { routeKey: route.key, presetId: route.id,
                                   opensLatestRun: route.kind === "latestRun" } }
                 : { component: repositoriesPage,
                     properties: { routeKey: route.key, presetId: route.id, exists: route.exists, title: route.title } }
        onBackRequested: vm.pop()
        // Back from a pushed page counts as being shown again.
        onListActivated: vm.appear()
    }

    Component {
        id: editorPage
        PresetEditorView { onBack: stack.goBack() } // qmllint disable unqualified
    }
    Component {
        id: statusPage
        GitHubStatusView { onBack: stack.goBack() } // qmllint disable unqualified
    }
    Component {
        id: historyPage
        HistoryView { onBack: stack.goBack() } // qmllint disable unqualified
    }
    Component {
        id: repositoriesPage
        RepositorySelectionView { onBack: stack.goBack() } // qmllint disable unqualified
    }

    Page {
        id: listPage
        title: "Presets"
        background: Rectangle { color: Theme.groupedBackground }
        header: NavigationBar {
            title: "Presets"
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
            trailing: [
                BarButton {
                    id: moreButton
                    objectName: "moreButton"
                    text: "Más"
                    symbol: "ellipsis.circle"
                    onClicked: moreMenu.popup(moreButton, moreButton.width - moreMenu.width, moreButton.height)
                },
                BarButton {
                    objectName: "newPresetButton"
                    text: "Nuevo preset"
                    symbol: "plus"
                    shortcut: ShortcutKeys.newPreset
                    onClicked: vm.addSet()
                }
            ]
        }

        Menu {
            id: moreMenu
            objectName: "moreMenu"
            // Wide enough for its longest item: the stock width cuts "Crear preset desde un repositorio…".
            width: {
                let widest = 0;
                for (let i = 0; i < count; ++i)
                    widest = Math.max(widest, itemAt(i).implicitWidth);
                return Math.max(implicitWidth, widest + leftPadding + rightPadding);
            }
            MenuItem {
                objectName: "menuFromRepository"
                text: "Crear preset desde un repositorio…"
                onTriggered: vm.showFromRepository = true
                contentItem: IconLabel { icon: "square.and.arrow.down"; text: "Crear preset desde un repositorio…"; wrapMode: Text.NoWrap }
            }
            MenuItem {
                objectName: "menuHistory"
                text: "Historial"
                onTriggered: vm.openHistory()
                contentItem: IconLabel { icon: "clock.arrow.circlepath"; text: "Historial"; wrapMode: Text.NoWrap }
            }
        }

        // A run going on behind a closed sheet; pressing it brings the sheet back.
        ItemDelegate {
            id: runBanner
            objectName: "runBanner"
            visible: vm.showRunBanner
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.topMargin: 8
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            height: visible ? implicitHeight : 0
            padding: 12
            text: vm.runBannerText
            Accessible.role: Accessible.Button
            Accessible.name: text
            onClicked: vm.openUploadSheet()
            background: Rectangle {
                radius: 10
                color: runBanner.pressed ? Theme.separator : Theme.sectionBackground
            }
            contentItem: IconLabel {
                icon: vm.runPaused ? "hourglass" : "paperplane.circle.fill"
                text: runBanner.text
                font.pixelSize: Theme.detailSize
                color: vm.runPaused ? Theme.orange : Theme.accent
            }
        }

        ListView {
            id: list
            objectName: "presetList"
            anchors.top: runBanner.visible ? runBanner.bottom : parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.topMargin: 8
            model: vm.rows
            clip: true
            leftMargin: 16
            rightMargin: 16
            bottomMargin: 24
            ScrollIndicator.vertical: ScrollIndicator {}
            // From the keyboard: arrows move through the rows, Return opens
            // one, Delete asks to delete it.
            activeFocusOnTab: true
            readonly property string currentPresetId: currentItem ? (currentItem as SetRow).presetId : ""
            Keys.onUpPressed: (event) => { list.takeKeys(); event.accepted = false }
            Keys.onDownPressed: (event) => { list.takeKeys(); event.accepted = false }
            Keys.onReturnPressed: if (currentPresetId) vm.open(currentPresetId)
            Keys.onEnterPressed: if (currentPresetId) vm.open(currentPresetId)
            Keys.onDeletePressed: if (currentPresetId) vm.requestDeletion(currentPresetId)
            // A row clicked with the mouse holds the focus; the arrows hand
            // it to the list, whose current row then shows it.
            function takeKeys() {
                if (!activeFocus)
                    forceActiveFocus(Qt.TabFocusReason)
            }
            delegate: SetRow {
                id: setRow
                width: list.width - 32 // qmllint disable unqualified
                opened: stack.wide && presetId === vm.openPresetId // qmllint disable unqualified
                // The row opened is the one the keys then act on.
                onOpenRequested: (id) => {
                    list.currentIndex = setRow.index // qmllint disable unqualified
                    vm.open(id) // qmllint disable unqualified
                }
                onDuplicateRequested: (id) => vm.duplicate(id)
                onDeleteRequested: (id) => vm.requestDeletion(id)
            }
        }

        ColumnLayout {
            objectName: "emptyState"
            visible: vm.isEmpty
            anchors.centerIn: parent
            width: parent.width - 64
            spacing: 12
            Icon {
                Layout.alignment: Qt.AlignHCenter
                name: "slider.horizontal.3"
                size: 48
                color: Theme.secondary
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Sin presets"
                font.pixelSize: Theme.title2Size
                font.bold: true
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "Un preset agrupa secretos, variables y ajustes de repositorio (pull requests y GitHub Pages) y los repositorios, el entorno o la organización a los que se aplican."
                font.pixelSize: Theme.subheadlineSize
                color: Theme.secondary
            }
            Button {
                objectName: "createPresetButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 4
                text: "Crear preset"
                highlighted: true
                font.capitalization: Font.MixedCase
                font.pixelSize: Theme.calloutSize
                Material.accent: Theme.accent
                onClicked: vm.addSet()
            }
            Button {
                objectName: "emptyFromRepositoryButton"
                Layout.alignment: Qt.AlignHCenter
                text: "Crear preset desde un repositorio…"
                flat: true
                font.capitalization: Font.MixedCase
                font.pixelSize: Theme.calloutSize
                Material.foreground: Theme.accent
                onClicked: vm.showFromRepository = true
            }
        }
    }

    Shortcut {
        sequence: "F5"
        enabled: screen.visible
        onActivated: vm.reload()
    }

    ConfirmationDialog {
        objectName: "deletionDialog"
        shown: vm.hasPendingDeletion
        title: vm.deletionTitle
        message: DeviceTexts.deletePresetMessage
        actionText: "Eliminar preset"
        onAccepted: vm.confirmDeletion()
        onDone: vm.cancelDeletion()
    }

    Sheet {
        id: settingsSheet
        objectName: "settingsSheet"
        visible: vm.showSettings
        onClosed: {
            vm.showSettings = false
            vm.appear()
        }
        Loader {
            anchors.fill: parent
            active: settingsSheet.visible
            sourceComponent: SettingsView {
                onDismiss: vm.showSettings = false // qmllint disable unqualified
            }
        }
    }

    Sheet {
        id: fromRepositorySheet
        objectName: "fromRepositorySheet"
        visible: vm.showFromRepository
        onClosed: vm.showFromRepository = false
        Loader {
            anchors.fill: parent
            active: fromRepositorySheet.visible
            sourceComponent: PresetFromRepositoryView {
                onDismiss: vm.showFromRepository = false // qmllint disable unqualified
            }
        }
    }

    Sheet {
        id: uploadSheet
        objectName: "uploadSheet"
        visible: vm.showUploadSheet
        dismissible: vm.uploadSheetDismissible
        onClosed: {
            vm.closeUploadSheet()
            if (stack.depth === 1)
                vm.appear()
        }
        Loader {
            anchors.fill: parent
            active: uploadSheet.visible
            sourceComponent: UploadView {}
        }
    }
}
