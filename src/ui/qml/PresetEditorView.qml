import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// Ids reached from inline components carry a `qmllint disable unqualified`
// comment: the linter resolves them only under `pragma ComponentBehavior:
// Bound`, and Qt 6.4 cannot create bound components through a Loader, a
// view's header or footer or a swipe action.

// One preset, edited in place: name, destination, secrets, pull-request and
// Pages settings, and the bar that applies it.
Page {
    id: page
    property string routeKey
    property string setId
    property bool exists: true
    signal back()
    readonly property PresetEditorViewModel model: vm

    objectName: "presetEditorPage"
    title: vm.exists ? vm.title : ""
    background: Rectangle { color: Theme.groupedBackground }

    PresetEditorViewModel {
        id: vm
        services: Services
        setId: page.setId
    }

    header: NavigationBar {
        title: page.title
        leading: [
            BarButton {
                objectName: "backButton"
                text: "Presets"
                symbol: "chevron.left"
                iconOnly: false
                onClicked: page.back()
            }
        ]
        trailing: [
            BarButton {
                id: moreButton
                objectName: "moreButton"
                visible: vm.exists
                text: "Más"
                symbol: "ellipsis.circle"
                onClicked: moreMenu.popup(moreButton, 0, moreButton.height)
            }
        ]
    }

    Menu {
        id: moreMenu
        objectName: "moreMenu"
        MenuItem {
            objectName: "menuAddSecret"
            text: "Añadir secreto"
            onTriggered: vm.addSecret()
            contentItem: IconLabel { icon: "plus"; text: "Añadir secreto"; wrapMode: Text.NoWrap }
        }
        MenuItem {
            objectName: "menuImport"
            text: "Importar .env"
            onTriggered: vm.showImport = true
            contentItem: IconLabel { icon: "square.and.arrow.down"; text: "Importar .env"; wrapMode: Text.NoWrap }
        }
        MenuItem {
            objectName: "menuCheckOnGitHub"
            text: "Comprobar en GitHub"
            enabled: vm.canCheckOnGitHub
            onTriggered: vm.checkOnGitHub()
            contentItem: IconLabel { icon: "magnifyingglass"; text: "Comprobar en GitHub"; wrapMode: Text.NoWrap; enabled: vm.canCheckOnGitHub }
        }
        MenuSeparator {}
        MenuItem {
            objectName: "menuDuplicate"
            text: "Duplicar preset"
            onTriggered: vm.duplicate()
            contentItem: IconLabel { icon: "plus.square.on.square"; text: "Duplicar preset"; wrapMode: Text.NoWrap }
        }
    }

    Flickable {
        id: flick
        objectName: "editorForm"
        visible: vm.exists
        anchors.fill: parent
        contentHeight: form.implicitHeight + bottomBar.height + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: form
            width: flick.width
            spacing: 24

            FormSection {
                Layout.topMargin: 12
                header: "Nombre"
                FormRow {
                    TextField {
                        id: nameField
                        objectName: "presetNameField"
                        Layout.fillWidth: true
                        placeholderText: "Ej. Producción API"
                        text: vm.name
                        onTextEdited: vm.name = text
                        font.pixelSize: 17
                        font.weight: Font.DemiBold
                        Accessible.name: "Nombre del preset"
                    }
                }
            }

            FormSection {
                header: "Destino"
                ItemDelegate {
                    id: repositoriesLink
                    objectName: "repositoriesLink"
                    Layout.fillWidth: true
                    Accessible.role: Accessible.Link
                    Accessible.name: "Repositorios"
                    Accessible.description: vm.repositoriesValue
                    text: "Repositorios"
                    leftPadding: 16
                    rightPadding: 12
                    background: Rectangle { color: repositoriesLink.pressed ? "#E9E9EE" : Theme.sectionBackground }
                    contentItem: RowLayout {
                        spacing: 8
                        IconLabel {
                            icon: "book.closed"
                            text: "Repositorios"
                            font.pixelSize: 16
                            color: Theme.primary
                            wrapMode: Text.NoWrap
                            Layout.fillWidth: true
                        }
                        Label {
                            objectName: "repositoriesValue"
                            text: vm.repositoriesValue
                            font.pixelSize: 16
                            color: Theme.secondary
                        }
                        Icon { name: "chevron.right"; size: 20; color: Theme.tertiary }
                    }
                    onClicked: vm.openRepositories()
                }
                Repeater {
                    model: vm.repositoryRows
                    delegate: RemovableRow {
                        id: repoRow
                        required property string fullName
                        required property string symbol
                        objectName: "repositoryRow"
                        text: fullName
                        actionText: "Quitar"
                        actionIcon: "minus.circle"
                        implicitHeight: 40
                        contentItem: RowLayout {
                            spacing: 8
                            Icon {
                                objectName: "repositorySymbol"
                                property string symbolName: repoRow.symbol
                                name: repoRow.symbol
                                size: 16
                                color: Theme.secondary
                            }
                            Label {
                                Layout.fillWidth: true
                                text: repoRow.fullName
                                textFormat: Text.PlainText
                                font.family: Theme.monospace
                                font.pixelSize: 13
                                color: Theme.secondary
                                maximumLineCount: 1
                                elide: Text.ElideMiddle
                            }
                        }
                        onClicked: tapShouldAct()
                        onRemoveRequested: vm.removeRepository(fullName) // qmllint disable unqualified
                    }
                }
                Rectangle { Layout.fillWidth: true; Layout.leftMargin: 16; height: 1; color: Theme.separator }
                PickerRow {
                    tinted: false
                    objectName: "targetPicker"
                    symbol: "tray.full"
                    label: "Tipo de secreto"
                    options: vm.targetOptions
                    value: vm.target
                    onActivated: (value) => vm.target = value
                }
                FormRow {
                    visible: vm.isEnvironment
                    IconLabel {
                        icon: "server.rack"
                        text: "Entorno"
                        font.pixelSize: 16
                        color: Theme.primary
                        wrapMode: Text.NoWrap
                    }
                    TextField {
                        objectName: "environmentField"
                        Layout.fillWidth: true
                        horizontalAlignment: TextInput.AlignRight
                        placeholderText: "production"
                        text: vm.environment
                        onTextEdited: vm.environment = text
                        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                        Accessible.name: "Entorno"
                    }
                }
                footerItems: [
                    FooterLabel { objectName: "destinationFooter"; text: vm.destinationFooter }
                ]
            }

            FormSection {
                header: vm.secretsHeader
                Repeater {
                    id: secretRepeater
                    model: vm.secretRows
                    delegate: SecretRow {
                        onOpenRequested: (id) => vm.editSecret(id)
                        onRemoveRequested: vm.removeSecret(secretId) // qmllint disable unqualified
                    }
                }
                Rectangle {
                    visible: secretRepeater.count > 0
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    height: 1
                    color: Theme.separator
                }
                Button {
                    objectName: "addSecretButton"
                    Layout.fillWidth: true
                    flat: true
                    text: "Añadir secreto"
                    font.capitalization: Font.MixedCase
                    Accessible.name: text
                    contentItem: IconLabel {
                        icon: "plus.circle.fill"
                        text: "Añadir secreto"
                        font.pixelSize: 16
                        color: Theme.accent
                        wrapMode: Text.NoWrap
                    }
                    onClicked: vm.addSecret()
                }
                Button {
                    objectName: "importButton"
                    Layout.fillWidth: true
                    flat: true
                    text: "Importar desde .env"
                    font.capitalization: Font.MixedCase
                    Accessible.name: text
                    contentItem: IconLabel {
                        icon: "square.and.arrow.down"
                        text: "Importar desde .env"
                        font.pixelSize: 16
                        color: Theme.accent
                        wrapMode: Text.NoWrap
                    }
                    onClicked: vm.showImport = true
                }
                footerItems: [
                    FooterLabel {
                        text: "Los valores se guardan en el Llavero de este iPhone y se cifran con la clave pública de cada repositorio antes de enviarse."
                    }
                ]
            }

            FormSection {
                header: "Pull requests"
                ToggleRow {
                    tinted: false
                    objectName: "pullRequestsToggle"
                    icon: "arrow.triangle.pull"
                    text: "Aplicar ajustes de pull requests"
                    checked: vm.pullRequestsEnabled
                    onToggled: (on) => vm.pullRequestsEnabled = on
                }
                PickerRow {
                    tinted: false
                    objectName: "creationPolicyPicker"
                    visible: vm.pullRequestsEnabled
                    symbol: "person.2"
                    label: "Pueden crear pull requests"
                    options: vm.creationPolicyOptions
                    value: vm.creationPolicy
                    onActivated: (value) => vm.creationPolicy = value
                }
                ToggleRow {
                    tinted: false
                    objectName: "mergeCommitToggle"
                    visible: vm.pullRequestsEnabled
                    icon: "arrow.triangle.merge"
                    text: "Permitir merge commits"
                    checked: vm.allowMergeCommit
                    onToggled: (on) => vm.allowMergeCommit = on
                }
                ToggleRow {
                    tinted: false
                    objectName: "squashToggle"
                    visible: vm.pullRequestsEnabled
                    icon: "square.stack.3d.down.right"
                    text: "Permitir squash merging"
                    checked: vm.allowSquashMerge
                    onToggled: (on) => vm.allowSquashMerge = on
                }
                ToggleRow {
                    tinted: false
                    objectName: "rebaseToggle"
                    visible: vm.pullRequestsEnabled
                    icon: "arrow.triangle.branch"
                    text: "Permitir rebase merging"
                    checked: vm.allowRebaseMerge
                    onToggled: (on) => vm.allowRebaseMerge = on
                }
                PickerRow {
                    tinted: false
                    objectName: "deleteBranchPicker"
                    visible: vm.pullRequestsEnabled
                    symbol: "trash"
                    label: "Eliminar la rama al hacer merge"
                    options: vm.deleteBranchOptions
                    value: vm.deleteBranchOnMerge
                    onActivated: (value) => vm.deleteBranchOnMerge = value
                }
                footerItems: [
                    FooterLabel {
                        objectName: "pullRequestsFooter"
                        text: vm.pullRequestsFooter
                        color: vm.pullRequestsFooterIsError ? Theme.red : Theme.secondary
                    }
                ]
            }

            FormSection {
                header: "GitHub Pages · Build and deployment"
                PickerRow {
                    tinted: false
                    objectName: "pagesSourcePicker"
                    symbol: "globe"
                    label: "Origen"
                    options: vm.pagesSourceOptions
                    value: vm.pagesSource
                    onActivated: (value) => vm.pagesSource = value
                }
                FormRow {
                    objectName: "pagesBranchRow"
                    visible: vm.showPagesBranch
                    IconLabel {
                        icon: "arrow.triangle.branch"
                        text: "Rama"
                        font.pixelSize: 16
                        color: Theme.primary
                        wrapMode: Text.NoWrap
                    }
                    TextField {
                        objectName: "pagesBranchField"
                        Layout.fillWidth: true
                        horizontalAlignment: TextInput.AlignRight
                        placeholderText: "Rama por defecto"
                        text: vm.pagesBranch
                        onTextEdited: vm.pagesBranch = text
                        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                        Accessible.name: "Rama"
                    }
                }
                PickerRow {
                    tinted: false
                    objectName: "pagesFolderPicker"
                    visible: vm.showPagesBranch
                    symbol: "folder"
                    label: "Carpeta"
                    options: [
                        { title: "/ (root)", value: 0 },
                        { title: "/docs", value: 1 }
                    ]
                    value: vm.pagesFolder
                    onActivated: (value) => vm.pagesFolder = value
                }
                footerItems: [
                    FooterLabel { objectName: "pagesFooter"; text: vm.pagesFooter }
                ]
            }
        }
    }

    // The bar over the bottom of the form: what blocks the preset or when it
    // was last applied, and the apply button.
    Rectangle {
        id: bottomBar
        objectName: "bottomBar"
        visible: vm.exists
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: barColumn.implicitHeight + 20
        color: "#F7F7F8"
        Rectangle { anchors.top: parent.top; width: parent.width; height: 1; color: Theme.separator }

        ColumnLayout {
            id: barColumn
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 16
            anchors.topMargin: 10
            spacing: 8

            AbstractButton {
                id: statusLine
                objectName: "statusLine"
                visible: vm.statusKind !== PresetEditorViewModel.NoStatus
                enabled: vm.statusKind === PresetEditorViewModel.Problems
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: barColumn.width
                text: vm.statusText
                Accessible.role: enabled ? Accessible.Button : Accessible.StaticText
                Accessible.name: text
                contentItem: RowLayout {
                    spacing: 6
                    Icon {
                        name: vm.statusKind === PresetEditorViewModel.Problems ? "exclamationmark.triangle.fill" : "checkmark.circle"
                        size: 15
                        color: vm.statusKind === PresetEditorViewModel.Problems ? Theme.orange : Theme.secondary
                    }
                    Label {
                        objectName: "statusText"
                        Layout.fillWidth: true
                        text: vm.statusText
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        color: vm.statusKind === PresetEditorViewModel.Problems ? Theme.orange : Theme.secondary
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                }
                onClicked: vm.showProblems = true
            }

            AbstractButton {
                objectName: "checkOnGitHubRow"
                visible: vm.canCheckOnGitHub
                Layout.alignment: Qt.AlignHCenter
                text: "Comprobar en GitHub"
                Accessible.role: Accessible.Button
                Accessible.name: text
                contentItem: IconLabel {
                    icon: "magnifyingglass"
                    text: "Comprobar en GitHub"
                    font.pixelSize: 15
                    color: Theme.accent
                    wrapMode: Text.NoWrap
                }
                onClicked: vm.checkOnGitHub()
            }

            Button {
                objectName: "applyButton"
                Layout.fillWidth: true
                Layout.preferredHeight: 52
                enabled: vm.canApply
                highlighted: true
                text: vm.applyTitle
                Accessible.name: text
                Material.accent: Theme.accent
                contentItem: RowLayout {
                    spacing: 0
                    Item { Layout.fillWidth: true }
                    IconLabel {
                        icon: "paperplane.fill"
                        text: vm.applyTitle
                        font.pixelSize: 17
                        font.weight: Font.DemiBold
                        color: vm.canApply ? "white" : Theme.tertiary
                        wrapMode: Text.NoWrap
                    }
                    Item { Layout.fillWidth: true }
                }
                onClicked: vm.requestApply()
            }
        }
    }

    ConfirmationDialog {
        objectName: "applyDialog"
        shown: vm.confirmSend
        title: vm.confirmTitle
        message: vm.confirmMessage
        actionText: "Aplicar"
        destructive: false
        onAccepted: vm.confirmApply()
        onDone: vm.confirmSend = false
    }

    AlertDialog {
        objectName: "problemsAlert"
        shown: vm.showProblems
        title: "Revisa el preset"
        message: vm.problemsMessage
        onDone: vm.showProblems = false
    }

    Sheet {
        id: secretSheet
        objectName: "secretSheet"
        visible: vm.isEditingSecret
        focus: true
        dismissible: secretLoader.editor ? secretLoader.editor.model.dismissible : true
        onOpened: if (secretLoader.editor) secretLoader.editor.focusInitialField()
        onClosed: vm.closeSecretEditor()
        Loader {
            id: secretLoader
            readonly property SecretEditorView editor: item as SecretEditorView
            anchors.fill: parent
            active: secretSheet.visible
            sourceComponent: SecretEditorView {
                onDismiss: vm.closeSecretEditor() // qmllint disable unqualified
            }
            onLoaded: vm.prepareSecretEditor(editor.model)
        }
    }

    Sheet {
        id: importSheet
        objectName: "importSheet"
        visible: vm.showImport
        focus: true
        onClosed: vm.showImport = false
        Loader {
            id: importLoader
            anchors.fill: parent
            active: importSheet.visible
            sourceComponent: ImportEnvView {
                onDismiss: vm.showImport = false // qmllint disable unqualified
            }
            onLoaded: vm.prepareImport((item as ImportEnvView).model)
        }
    }
}
