import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// One repository's pull-request and Pages settings, edited on GitHub, and the
// way to its two branch tools. Pushed with the repository's full name.
Page {
    id: page
    property string repository
    readonly property RepositorySettingsViewModel model: vm

    objectName: "repositorySettingsView"
    title: vm.title
    background: Rectangle { color: Theme.groupedBackground }

    RepositorySettingsViewModel {
        id: vm
        services: Services
        repository: page.repository
        onSavedChanged: if (saved) savedMark.flash()
    }

    // Read each time the screen is shown, also when coming back from a branch tool.
    StackView.onActivated: vm.screenShown()

    header: NavigationBar {
        title: vm.title
        leading: [ BackButton {} ]
        trailing: [
            // The success signal drawn for screens without haptics.
            Icon {
                id: savedMark
                objectName: "savedMark"
                name: "checkmark.circle.fill"
                size: 22
                color: Theme.green
                opacity: 0
                function flash() { flashAnimation.restart() }
                SequentialAnimation {
                    id: flashAnimation
                    NumberAnimation { target: savedMark; property: "opacity"; to: 1; duration: 120 }
                    PauseAnimation { duration: 1200 }
                    NumberAnimation { target: savedMark; property: "opacity"; to: 0; duration: 300 }
                }
            },
            BusyIndicator {
                objectName: "savingIndicator"
                visible: vm.isSaving
                running: vm.isSaving
                implicitWidth: 32
                implicitHeight: 32
            },
            BarButton {
                objectName: "saveButton"
                visible: !vm.isSaving
                text: "Guardar"
                bold: true
                enabled: vm.canSave
                onClicked: vm.save()
            }
        ]
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.DragOverBounds
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 24

            Item { Layout.preferredHeight: 0 }

            // A. The details could not be read.
            FormSection {
                visible: vm.formState === RepositorySettingsViewModel.LoadErrorForm
                ErrorRow {
                    objectName: "loadErrorRow"
                    separator: true
                    text: vm.loadError
                }
                FormRow {
                    Button {
                        objectName: "retryButton"
                        Layout.fillWidth: true
                        flat: true
                        text: "Reintentar"
                        font.pixelSize: Theme.calloutSize
                        font.capitalization: Font.MixedCase
                        Material.foreground: Theme.accent
                        onClicked: vm.refresh()
                    }
                }
            }

            // B. The loaded form.
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 24
                visible: vm.formState === RepositorySettingsViewModel.LoadedForm

                FormSection {
                    visible: vm.showAdminWarning
                    ErrorRow {
                        objectName: "adminWarning"
                        footnote: true
                        color: Theme.orange
                        text: "No eres administrador de este repositorio: GitHub rechazará los cambios."
                    }
                }

                PullRequestSection {
                    showCreationPolicy: vm.hasCreationPolicy
                    creationPolicyOptions: vm.creationPolicyOptions
                    creationPolicy: vm.creationPolicy
                    mergeOptionsEnabled: !vm.mergeOptionsMissing
                    allowMergeCommit: vm.allowMergeCommit
                    allowSquashMerge: vm.allowSquashMerge
                    allowRebaseMerge: vm.allowRebaseMerge
                    showDeleteBranch: vm.hasDeleteBranchOnMerge
                    deleteBranchOnMerge: vm.deleteBranchOnMerge
                    footer: vm.pullRequestFooter
                    footerIsError: vm.pullRequestFooterIsError
                    onCreationPolicyActivated: (value) => vm.creationPolicy = value
                    onAllowMergeCommitToggled: (on) => vm.allowMergeCommit = on
                    onAllowSquashMergeToggled: (on) => vm.allowSquashMerge = on
                    onAllowRebaseMergeToggled: (on) => vm.allowRebaseMerge = on
                    onDeleteBranchOnMergeActivated: (value) => vm.deleteBranchOnMerge = value
                }

                FormSection {
                    header: "GitHub Pages · Build and deployment"
                    ErrorRow {
                        objectName: "pagesErrorRow"
                        visible: vm.pagesError.length > 0
                        footnote: true
                        text: vm.pagesError
                    }
                    PickerRow {
                        objectName: "buildTypePicker"
                        visible: vm.pagesError.length === 0
                        separator: vm.showBranchFields || vm.siteURL.length > 0
                        symbol: "globe"
                        label: "Origen"
                        options: vm.buildTypeOptions
                        value: vm.buildType
                        onActivated: (value) => vm.selectBuildType(value)
                    }
                    FormRow {
                        visible: vm.pagesError.length === 0 && vm.showBranchFields
                        separator: true
                        Icon { name: "arrow.triangle.branch"; size: 20; color: Theme.accent }
                        Label { text: "Rama"; font.pixelSize: Theme.calloutSize }
                        TextField {
                            objectName: "pagesBranchField"
                            Layout.fillWidth: true
                            text: vm.pagesBranch
                            onTextEdited: vm.pagesBranch = text
                            placeholderText: vm.defaultBranch
                            horizontalAlignment: TextInput.AlignRight
                            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                            Accessible.name: "Rama"
                        }
                    }
                    PickerRow {
                        objectName: "folderPicker"
                        visible: vm.pagesError.length === 0 && vm.showBranchFields
                        separator: vm.siteURL.length > 0
                        symbol: "folder"
                        label: "Carpeta"
                        options: vm.folderOptions
                        value: vm.pagesPath
                        onActivated: (value) => vm.pagesPath = value
                    }
                    NavigationLinkRow {
                        objectName: "siteLink"
                        visible: vm.pagesError.length === 0 && vm.siteURL.length > 0
                        external: true
                        symbol: "safari"
                        text: vm.siteURL
                        elide: Text.ElideMiddle
                        onClicked: vm.openSite()
                    }
                    footerItems: [
                        FootnoteText {
                            objectName: "pagesFooter"
                            visible: text.length > 0
                            text: vm.pagesFooter
                        }
                    ]
                }

                FormSection {
                    header: "Ramas"
                    NavigationLinkRow {
                        objectName: "branchPullLink"
                        symbol: "arrow.triangle.merge"
                        text: "Pull entre ramas"
                        onClicked: page.StackView.view.push(branchPull)
                    }
                    footerItems: [
                        FootnoteText {
                            text: "Trae los cambios de una rama a otra (por defecto, de main). Si hay conflictos, GitHub no hace el pull."
                        }
                    ]
                }

                FormSection {
                    header: "Presets"
                    NavigationLinkRow {
                        objectName: "fromRepositoryLink"
                        symbol: "square.and.arrow.down"
                        text: "Crear preset desde un repositorio…"
                        onClicked: vm.showFromRepository = true
                    }
                    footerItems: [
                        FootnoteText {
                            text: "Un preset con los secretos (solo los nombres), las variables, los entornos, la seguridad, los pull requests y Pages de este repositorio, para aplicarlo a otros."
                        }
                    ]
                }

                FormSection {
                    header: "Commits"
                    NavigationLinkRow {
                        objectName: "emptyCommitLink"
                        symbol: "plus.circle"
                        text: "Commit vacío"
                        onClicked: page.StackView.view.push(emptyCommit)
                    }
                    footerItems: [
                        FootnoteText {
                            text: "Crea un commit sin cambios en una rama, por ejemplo para volver a lanzar sus workflows."
                        }
                    ]
                }

                FormSection {
                    visible: vm.saveError.length > 0
                    ErrorRow {
                        objectName: "saveErrorRow"
                        text: vm.saveError
                    }
                }
            }
        }
    }

    Shortcut {
        sequence: "F5"
        enabled: page.visible
        onActivated: vm.refresh()
    }

    PullToRefresh {
        flickable: flick
        refreshing: vm.isLoading && !vm.showLoadingOverlay
        onRefresh: vm.refresh()
    }

    ConfirmationDialog {
        objectName: "reloadDialog"
        shown: vm.confirmReload
        title: "¿Descartar los cambios sin guardar?"
        message: "Volver a cargar trae los ajustes que tiene GitHub y borra lo que has cambiado en esta pantalla."
        actionText: "Descartar y volver a cargar"
        cancelText: "Seguir editando"
        onAccepted: vm.discardAndReload()
        onDone: vm.keepEditing()
    }

    ColumnLayout {
        objectName: "loadingOverlay"
        visible: vm.showLoadingOverlay
        anchors.centerIn: parent
        spacing: 12
        BusyIndicator { Layout.alignment: Qt.AlignHCenter; running: parent.visible }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Cargando ajustes…"
            font.pixelSize: Theme.subheadlineSize
            color: Theme.secondary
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
                repository: page.repository // qmllint disable unqualified
                onDismiss: vm.showFromRepository = false // qmllint disable unqualified
            }
        }
    }

    Component {
        id: branchPull
        BranchPullView {
            repository: page.repository // qmllint disable unqualified
            defaultBranch: vm.defaultBranch // qmllint disable unqualified
        }
    }
    Component {
        id: emptyCommit
        EmptyCommitView {
            repository: page.repository // qmllint disable unqualified
            defaultBranch: vm.defaultBranch // qmllint disable unqualified
        }
    }
}
