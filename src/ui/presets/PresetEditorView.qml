import QtQuick
import QtQuick.Layouts
import QtQuick.Controls as Controls
import QtQuick.Controls.Material
import Talvora

// One preset, edited in place: name, destination, secrets, pull-request and
// Pages settings, and the bar that applies it.
Page {
    id: page
    property string routeKey
    property string presetId
    property bool exists: true
    signal back()
    readonly property PresetEditorViewModel model: vm
    readonly property RemovalViewModel removalModel: removal
    // The sections with a sheet or a menu entry of the page's own.
    readonly property SecretsSectionModel secrets: vm.section("secrets") as SecretsSectionModel
    readonly property VariablesSectionModel variables: vm.section("variables") as VariablesSectionModel

    objectName: "presetEditorPage"
    title: vm.exists ? vm.title : ""
    background: Rectangle { color: Theme.groupedBackground }

    PresetEditorViewModel {
        id: vm
        services: Services
        presetId: page.presetId
    }

    RemovalViewModel {
        id: removal
        services: Services
        presetId: page.presetId
    }

    header: NavigationBar {
        title: page.title
        leading: [
            BarButton {
                objectName: "backButton"
                text: "Presets"
                symbol: "chevron.left"
                iconOnly: false
                shortcut: ShortcutKeys.back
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
                onClicked: moreMenu.popup(moreButton, moreButton.width - moreMenu.width, moreButton.height)
            }
        ]
    }

    // Ctrl+Return applies the preset on screen, through its confirmation.
    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: page.visible && vm.canApply
        onActivated: vm.requestApply()
    }

    Menu {
        id: moreMenu
        objectName: "moreMenu"
        MenuItem {
            objectName: "menuAddSecret"
            text: "Añadir secreto"
            onTriggered: page.secrets.add()
            contentItem: IconLabel { icon: "plus"; text: "Añadir secreto"; wrapMode: Text.NoWrap }
        }
        MenuItem {
            objectName: "menuAddVariable"
            text: "Añadir variable"
            enabled: page.variables.enabled
            onTriggered: page.variables.add()
            contentItem: IconLabel { icon: "plus"; text: "Añadir variable"; wrapMode: Text.NoWrap; enabled: page.variables.enabled }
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
        MenuItem {
            objectName: "menuHistory"
            text: "Historial"
            onTriggered: vm.openHistory()
        }
        MenuSeparator {}
        MenuItem {
            objectName: "menuDuplicate"
            text: "Duplicar preset"
            onTriggered: vm.duplicate()
            contentItem: IconLabel { icon: "plus.square.on.square"; text: "Duplicar preset"; wrapMode: Text.NoWrap }
        }
    }

    // One list for the whole form, so only the rows near the screen exist
    // however many repositories and secrets the preset holds: the sections
    // above the repositories are its header, the repositories, the
    // destination's controls and the secrets its rows, the rest its footer.
    PresetEditorForm {
        id: flick
        objectName: "editorForm"
        editor: vm
        removal: removal
        visible: vm.exists
        anchors.fill: parent
        model: vm.formRows
        bottomMargin: bottomBar.height + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        activeFocusOnTab: true
        keyNavigationEnabled: false
        ScrollIndicator.vertical: ScrollIndicator {}

        // Keeps the control that takes the keyboard focus in view, above the bar.
        function reveal(target: Item) {
            let parentItem = target
            while (parentItem && parentItem !== flick.contentItem)
                parentItem = parentItem.parent
            if (!parentItem)
                return
            const top = flick.contentItem.mapFromItem(target, 0, 0).y
            const visibleHeight = flick.height - bottomBar.height
            if (top < flick.contentY) {
                flick.pinnedToEnd = false
                flick.contentY = Math.max(flick.originY, top - 12)
            } else if (top + target.height > flick.contentY + visibleHeight) {
                flick.pinnedToEnd = false
                flick.contentY = top + target.height - visibleHeight + 12
            }
        }
        // The very end, the last footer above the bar (positionViewAtEnd
        // leaves the bottom margin out). Rows created on the way settle their
        // heights a frame later, so the list keeps to the end for a moment,
        // unless something else moves it.
        property bool pinnedToEnd: false
        property bool following: false
        function toEnd() {
            flick.pinnedToEnd = true
            pinExpiry.restart()
            flick.followEnd()
        }
        function followEnd() {
            if (!flick.pinnedToEnd)
                return
            flick.following = true
            flick.positionViewAtEnd()
            flick.contentY = Math.max(flick.originY, flick.originY + flick.contentHeight + flick.bottomMargin - flick.height)
            flick.following = false
        }
        onContentHeightChanged: if (pinnedToEnd) endFollower.restart()
        onOriginYChanged: if (pinnedToEnd) endFollower.restart()
        onContentYChanged: if (pinnedToEnd && !following) pinnedToEnd = false
        onMovementStarted: pinnedToEnd = false
        Timer {
            id: endFollower
            interval: 0
            onTriggered: flick.followEnd()
        }
        Timer {
            id: pinExpiry
            interval: 500
            onTriggered: flick.pinnedToEnd = false
        }
        // Scrolling by keyboard once the list itself has the focus.
        function scrollBy(delta: real) {
            flick.pinnedToEnd = false
            const last = flick.originY + flick.contentHeight + flick.bottomMargin - flick.height
            flick.contentY = Math.max(flick.originY, Math.min(last, flick.contentY + delta))
        }
        Connections {
            target: page.Window.window
            function onActiveFocusItemChanged() { flick.reveal(page.Window.activeFocusItem) }
        }
        Keys.onPressed: (event) => {
            switch (event.key) {
            case Qt.Key_Down: flick.scrollBy(40); break
            case Qt.Key_Up: flick.scrollBy(-40); break
            case Qt.Key_PageDown: flick.scrollBy(flick.height - bottomBar.height - 40); break
            case Qt.Key_PageUp: flick.scrollBy(-(flick.height - bottomBar.height - 40)); break
            case Qt.Key_Home: flick.pinnedToEnd = false; flick.positionViewAtBeginning(); break
            case Qt.Key_End: flick.toEnd(); break
            default: return
            }
            event.accepted = true
        }

        header: ColumnLayout {
            id: formHeader
            readonly property PresetEditorForm form: ListView.view as PresetEditorForm
            readonly property PresetEditorViewModel editor: form ? form.editor : null
            width: form ? form.width : 0
            spacing: 0

            FormSection {
                Layout.topMargin: 12
                header: "Nombre"
                FormRow {
                    TextField {
                        id: nameField
                        objectName: "presetNameField"
                        Layout.fillWidth: true
                        placeholderText: "Ej. Producción API"
                        text: formHeader.editor ? formHeader.editor.name : ""
                        onTextEdited: formHeader.editor.name = text
                        font.pixelSize: Theme.bodySize
                        font.weight: Font.DemiBold
                        Accessible.name: "Nombre del preset"
                    }
                }
            }
            FormSection {
                Layout.topMargin: 24
                header: "Destino"
                ItemDelegate {
                    id: repositoriesLink
                    objectName: "repositoriesLink"
                    Layout.fillWidth: true
                    Accessible.role: Accessible.Link
                    Accessible.name: "Repositorios"
                    Accessible.description: formHeader.editor ? formHeader.editor.repositoriesValue : ""
                    text: "Repositorios"
                    leftPadding: 16
                    rightPadding: 12
                    background: Rectangle { color: repositoriesLink.pressed ? "#E9E9EE" : Theme.sectionBackground }
                    contentItem: RowLayout {
                        spacing: 8
                        IconLabel {
                            icon: "book.closed"
                            text: "Repositorios"
                            font.pixelSize: Theme.calloutSize
                            color: Theme.primary
                            wrapMode: Text.NoWrap
                            Layout.fillWidth: true
                        }
                        Label {
                            objectName: "repositoriesValue"
                            text: formHeader.editor ? formHeader.editor.repositoriesValue : ""
                            font.pixelSize: Theme.calloutSize
                            color: Theme.secondary
                        }
                        Icon { name: "chevron.right"; size: 20; color: Theme.tertiary }
                    }
                    onClicked: formHeader.editor.openRepositories()
                }
            }
        }

        // The frame's rows (the repositories, the destination) and the
        // sections' parts, each drawn by its own file.
        delegate: SectionRow {
            required property string kind
            required property var model
            readonly property PresetEditorForm form: ListView.view as PresetEditorForm
            readonly property bool fullWidth: editor ? !editor.isListRow(kind) : true
            x: fullWidth ? 0 : 16
            width: !form ? 0 : fullWidth ? form.width : form.width - 32
            editor: form ? form.editor : null
            removal: form ? form.removal : null
            section: editor ? editor.sectionOfRow(kind) : null
            part: section ? editor.partOfRow(kind) : kind
            partRow: model.partRow
            row: model
        }

        // The sections' parts after the last list.
        footer: SectionColumn {
            readonly property PresetEditorForm form: ListView.view as PresetEditorForm
            width: form ? form.width : 0
            editor: form ? form.editor : null
            removal: form ? form.removal : null
            parts: editor ? editor.footerParts : []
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
                        font.pixelSize: Theme.footnoteSize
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
                    font.pixelSize: Theme.subheadlineSize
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
                        font.pixelSize: Theme.bodySize
                        font.weight: Font.DemiBold
                        color: vm.canApply ? "white" : Theme.tertiary
                        wrapMode: Text.NoWrap
                    }
                    Item { Layout.fillWidth: true }
                }
                Controls.ToolTip.visible: hovered
                Controls.ToolTip.delay: 600
                Controls.ToolTip.text: vm.applyTitle + " (" + ShortcutKeys.apply + ")"
                onClicked: vm.requestApply()
            }
        }
    }

    ConfirmationDialog {
        objectName: "applyDialog"
        shown: vm.confirmSend
        title: vm.confirmTitle
        message: vm.confirmMessage
        actionText: vm.confirmActionText
        pendingText: vm.confirmPendingText
        destructive: false
        onAccepted: vm.confirmApply()
        onDone: vm.confirmSend = false
    }

    ConfirmationDialog {
        objectName: "removalDialog"
        shown: removal.shown
        title: removal.title
        message: removal.message
        actionText: removal.actionText
        onAccepted: removal.confirm()
        onDone: removal.shown = false
    }

    AlertDialog {
        objectName: "removalAlert"
        shown: removal.alertShown
        title: "No se puede hacer"
        message: removal.alert
        onDone: removal.alertShown = false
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
        visible: page.secrets.isEditing
        focus: true
        dismissible: secretLoader.editor ? secretLoader.editor.model.dismissible : true
        onOpened: if (secretLoader.editor) secretLoader.editor.focusInitialField()
        onClosed: page.secrets.closeEditor()
        Loader {
            id: secretLoader
            readonly property SecretEditorView editor: item as SecretEditorView
            anchors.fill: parent
            active: secretSheet.visible
            sourceComponent: SecretEditorView {}
            onLoaded: page.secrets.prepareEditor(editor.model)
        }
    }

    Sheet {
        id: variableSheet
        objectName: "variableSheet"
        visible: page.variables.isEditing
        focus: true
        dismissible: variableLoader.editor ? variableLoader.editor.model.dismissible : true
        onOpened: if (variableLoader.editor) variableLoader.editor.focusInitialField()
        onClosed: page.variables.closeEditor()
        Loader {
            id: variableLoader
            readonly property VariableEditorView editor: item as VariableEditorView
            anchors.fill: parent
            active: variableSheet.visible
            sourceComponent: VariableEditorView {}
            onLoaded: page.variables.prepareEditor(editor.model)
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
            readonly property ImportEnvView importer: item as ImportEnvView
            sourceComponent: ImportEnvView {}
            onLoaded: vm.prepareImport(importer.model)
        }
    }

    // A sheet's own "Cancelar" or save closes it.
    Connections {
        target: secretLoader.editor
        function onDismiss() { page.secrets.closeEditor() }
    }
    Connections {
        target: variableLoader.editor
        function onDismiss() { page.variables.closeEditor() }
    }
    Connections {
        target: importLoader.importer
        function onDismiss() { vm.showImport = false }
    }
}
