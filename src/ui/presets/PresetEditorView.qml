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
    property string setId
    property bool exists: true
    signal back()
    readonly property PresetEditorViewModel model: vm
    readonly property RemovalViewModel removalModel: removal

    objectName: "presetEditorPage"
    title: vm.exists ? vm.title : ""
    background: Rectangle { color: Theme.groupedBackground }

    PresetEditorViewModel {
        id: vm
        services: Services
        setId: page.setId
    }

    RemovalViewModel {
        id: removal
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
                onClicked: moreMenu.popup(moreButton, 0, moreButton.height)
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
            onTriggered: vm.addSecret()
            contentItem: IconLabel { icon: "plus"; text: "Añadir secreto"; wrapMode: Text.NoWrap }
        }
        MenuItem {
            objectName: "menuAddVariable"
            text: "Añadir variable"
            enabled: vm.variablesEnabled
            onTriggered: vm.addVariable()
            contentItem: IconLabel { icon: "plus"; text: "Añadir variable"; wrapMode: Text.NoWrap; enabled: vm.variablesEnabled }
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

    // One list for the whole form, so only the rows near the screen exist
    // however many repositories and secrets the preset holds: the sections
    // above the repositories are its header, the repositories, the
    // destination's controls and the secrets its rows, the rest its footer.
    ListView {
        id: flick
        objectName: "editorForm"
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
            width: flick.width // qmllint disable unqualified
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
                        text: vm.name // qmllint disable unqualified
                        onTextEdited: vm.name = text // qmllint disable unqualified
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
                    Accessible.description: vm.repositoriesValue // qmllint disable unqualified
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
                            text: vm.repositoriesValue // qmllint disable unqualified
                            font.pixelSize: Theme.calloutSize
                            color: Theme.secondary
                        }
                        Icon { name: "chevron.right"; size: 20; color: Theme.tertiary }
                    }
                    onClicked: vm.openRepositories() // qmllint disable unqualified
                }
            }
        }

        // Rows of five kinds, each loaded from its own component.
        delegate: Loader {
            id: formRow
            required property string kind
            required property int partRow
            required property var model
            readonly property bool fullWidth: kind === "destination" || kind === "variables"
            x: fullWidth ? 0 : 16
            width: fullWidth ? flick.width : flick.width - 32 // qmllint disable unqualified
            sourceComponent: kind === "repository" ? repositoryComponent
                           : kind === "secret" ? secretComponent
                           : kind === "variables" ? variablesComponent
                           : kind === "variable" ? variableComponent : destinationComponent

            Component {
                id: repositoryComponent
                RemovableRow {
                    id: repoRow
                    readonly property string fullName: formRow.model.fullName // qmllint disable unqualified
                    readonly property string symbol: formRow.model.symbol // qmllint disable unqualified
                    objectName: "repositoryRow"
                    clip: true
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
                            font.pixelSize: Theme.footnoteSize
                            color: Theme.secondary
                            maximumLineCount: 1
                            elide: Text.ElideMiddle
                        }
                    }
                    onClicked: tapShouldAct()
                    onRemoveRequested: vm.removeRepository(repoRow.fullName) // qmllint disable unqualified
                }
            }
            Component {
                id: destinationComponent
                ColumnLayout {
                    spacing: 0
                    // The rest of the destination's panel, under the repositories.
                    Item {
                        Layout.fillWidth: true
                        implicitHeight: destinationRows.implicitHeight
                        GroupedRowBackground {
                            anchors.fill: parent
                            first: false
                            last: true
                        }
                        ColumnLayout {
                            id: destinationRows
                            x: 16
                            width: parent.width - 32
                            spacing: 0
                            Item { Layout.preferredHeight: 1 } // the separator's place
                            PickerRow {
                                tinted: false
                                objectName: "targetPicker"
                                symbol: "tray.full"
                                label: "Tipo de secreto"
                                options: vm.targetOptions // qmllint disable unqualified
                                value: vm.target // qmllint disable unqualified
                                onActivated: (value) => vm.target = value
                            }
                            FormRow {
                                visible: vm.isEnvironment // qmllint disable unqualified
                                IconLabel {
                                    icon: "server.rack"
                                    text: "Entorno"
                                    font.pixelSize: Theme.calloutSize
                                    color: Theme.primary
                                    wrapMode: Text.NoWrap
                                }
                                TextField {
                                    objectName: "environmentField"
                                    Layout.fillWidth: true
                                    horizontalAlignment: TextInput.AlignRight
                                    placeholderText: "production"
                                    text: vm.environment // qmllint disable unqualified
                                    onTextEdited: vm.environment = text // qmllint disable unqualified
                                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                                    Accessible.name: "Entorno"
                                }
                            }
                            PickerRow {
                                tinted: false
                                objectName: "organizationPicker"
                                visible: vm.isOrganization // qmllint disable unqualified
                                symbol: "building.2"
                                label: "Organización"
                                options: vm.organizationOptions // qmllint disable unqualified
                                value: vm.organization // qmllint disable unqualified
                                onActivated: (value) => vm.organization = value // qmllint disable unqualified
                            }
                            PickerRow {
                                tinted: false
                                objectName: "organizationKindPicker"
                                visible: vm.isOrganization // qmllint disable unqualified
                                symbol: "key.fill"
                                label: "Secretos de"
                                options: vm.organizationKindOptions // qmllint disable unqualified
                                value: vm.organizationKind // qmllint disable unqualified
                                onActivated: (value) => vm.organizationKind = value // qmllint disable unqualified
                            }
                            ToggleRow {
                                tinted: false
                                objectName: "onlyPresetRepositoriesToggle"
                                visible: vm.isOrganization // qmllint disable unqualified
                                icon: "checklist"
                                text: "Solo los repositorios del preset"
                                checked: vm.onlyPresetRepositories // qmllint disable unqualified
                                onToggled: (on) => vm.onlyPresetRepositories = on // qmllint disable unqualified
                            }
                        }
                    }
                    Column {
                        Layout.fillWidth: true
                        Layout.topMargin: 6
                        Layout.leftMargin: 32
                        Layout.rightMargin: 32
                        FooterLabel { objectName: "destinationFooter"; text: vm.destinationFooter } // qmllint disable unqualified
                    }
                    Label {
                        objectName: "secretsHeader"
                        Layout.fillWidth: true
                        Layout.topMargin: 24
                        Layout.bottomMargin: 6
                        Layout.leftMargin: 32
                        Layout.rightMargin: 16
                        text: vm.secretsHeader.toUpperCase() // qmllint disable unqualified
                        Accessible.name: vm.secretsHeader // qmllint disable unqualified
                        font.pixelSize: Theme.footnoteSize
                        color: Theme.secondary
                        elide: Text.ElideRight
                    }
                }
            }
            Component {
                id: variablesComponent
                ColumnLayout {
                    spacing: 0
                    // The end of the secrets' panel.
                    Item {
                        Layout.fillWidth: true
                        implicitHeight: secretButtons.implicitHeight
                        GroupedRowBackground {
                            anchors.fill: parent
                            first: vm.secretCount === 0 // qmllint disable unqualified
                            last: true
                        }
                        ColumnLayout {
                            id: secretButtons
                            x: 16
                            width: parent.width - 32
                            spacing: 0
                            Item { visible: vm.secretCount > 0; Layout.preferredHeight: 1 } // qmllint disable unqualified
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
                                    font.pixelSize: Theme.calloutSize
                                    color: Theme.accent
                                    wrapMode: Text.NoWrap
                                }
                                onClicked: vm.addSecret() // qmllint disable unqualified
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
                                    font.pixelSize: Theme.calloutSize
                                    color: Theme.accent
                                    wrapMode: Text.NoWrap
                                }
                                onClicked: vm.showImport = true // qmllint disable unqualified
                            }
                        }
                    }
                    Column {
                        Layout.fillWidth: true
                        Layout.topMargin: 6
                        Layout.leftMargin: 32
                        Layout.rightMargin: 32
                        FooterLabel {
                            objectName: "valuesStorageNote"
                            text: vm.valuesStorageNote // qmllint disable unqualified
                        }
                    }
                    Label {
                        objectName: "variablesHeader"
                        Layout.fillWidth: true
                        Layout.topMargin: 24
                        Layout.bottomMargin: 6
                        Layout.leftMargin: 32
                        Layout.rightMargin: 16
                        text: vm.variablesHeader.toUpperCase() // qmllint disable unqualified
                        Accessible.name: vm.variablesHeader // qmllint disable unqualified
                        font.pixelSize: Theme.footnoteSize
                        color: Theme.secondary
                        elide: Text.ElideRight
                    }
                }
            }
            Component {
                id: variableComponent
                SecretRow {
                    objectName: "variableRow"
                    secretId: formRow.model.secretId // qmllint disable unqualified
                    title: formRow.model.title // qmllint disable unqualified
                    unnamed: formRow.model.unnamed // qmllint disable unqualified
                    detail: formRow.model.detail // qmllint disable unqualified
                    hasWarning: formRow.model.hasWarning // qmllint disable unqualified
                    warningText: formRow.model.warningText // qmllint disable unqualified
                    index: formRow.partRow // qmllint disable unqualified
                    enabled: vm.variablesEnabled // qmllint disable unqualified
                    opacity: enabled ? 1 : 0.5
                    clip: true
                    canRemoveFromRepositories: removal.available // qmllint disable unqualified
                    onOpenRequested: (id) => vm.editVariable(id) // qmllint disable unqualified
                    onRemoveRequested: vm.removeVariable(secretId) // qmllint disable unqualified
                    onRemoveFromRepositoriesRequested: (id) => removal.requestVariable(id) // qmllint disable unqualified
                    organization: removal.organization // qmllint disable unqualified
                    onRemoveAccessRequested: (id) => removal.requestAccessRemoval(id) // qmllint disable unqualified
                    onDeleteFromOrganizationRequested: (id) => removal.requestOrganizationDeletion(id) // qmllint disable unqualified
                }
            }
            Component {
                id: secretComponent
                SecretRow {
                    secretId: formRow.model.secretId // qmllint disable unqualified
                    title: formRow.model.title // qmllint disable unqualified
                    unnamed: formRow.model.unnamed // qmllint disable unqualified
                    detail: formRow.model.detail // qmllint disable unqualified
                    hasWarning: formRow.model.hasWarning // qmllint disable unqualified
                    warningText: formRow.model.warningText // qmllint disable unqualified
                    index: formRow.partRow // qmllint disable unqualified
                    clip: true
                    canRemoveFromRepositories: removal.available // qmllint disable unqualified
                    onOpenRequested: (id) => vm.editSecret(id) // qmllint disable unqualified
                    onRemoveRequested: vm.removeSecret(secretId) // qmllint disable unqualified
                    onRemoveFromRepositoriesRequested: (id) => removal.requestSecret(id) // qmllint disable unqualified
                    organization: removal.organization // qmllint disable unqualified
                    onRemoveAccessRequested: (id) => removal.requestAccessRemoval(id) // qmllint disable unqualified
                    onDeleteFromOrganizationRequested: (id) => removal.requestOrganizationDeletion(id) // qmllint disable unqualified
                }
            }
        }

        footer: ColumnLayout {
            width: flick.width // qmllint disable unqualified
            spacing: 0
            // The end of the variables' panel.
            Item {
                Layout.fillWidth: true
                implicitHeight: variableButtons.implicitHeight
                GroupedRowBackground {
                    anchors.fill: parent
                    first: vm.variableCount === 0 // qmllint disable unqualified
                    last: true
                }
                ColumnLayout {
                    id: variableButtons
                    x: 16
                    width: parent.width - 32
                    spacing: 0
                    Item { visible: vm.variableCount > 0; Layout.preferredHeight: 1 } // qmllint disable unqualified
                    Button {
                        objectName: "addVariableButton"
                        Layout.fillWidth: true
                        flat: true
                        enabled: vm.variablesEnabled // qmllint disable unqualified
                        text: "Añadir variable"
                        font.capitalization: Font.MixedCase
                        Accessible.name: text
                        contentItem: IconLabel {
                            icon: "plus.circle.fill"
                            text: "Añadir variable"
                            font.pixelSize: Theme.calloutSize
                            color: vm.variablesEnabled ? Theme.accent : Theme.tertiary // qmllint disable unqualified
                            wrapMode: Text.NoWrap
                        }
                        onClicked: vm.addVariable() // qmllint disable unqualified
                    }
                }
            }
            Column {
                Layout.fillWidth: true
                Layout.topMargin: 6
                Layout.leftMargin: 32
                Layout.rightMargin: 32
                FooterLabel { objectName: "variablesFooter"; text: vm.variablesFooter } // qmllint disable unqualified
            }

            PullRequestSection {
                Layout.topMargin: 24
                tinted: false
                switchable: true
                active: vm.pullRequestsEnabled // qmllint disable unqualified
                creationPolicyOptions: vm.creationPolicyOptions // qmllint disable unqualified
                creationPolicy: vm.creationPolicy // qmllint disable unqualified
                allowMergeCommit: vm.allowMergeCommit // qmllint disable unqualified
                allowSquashMerge: vm.allowSquashMerge // qmllint disable unqualified
                allowRebaseMerge: vm.allowRebaseMerge // qmllint disable unqualified
                deleteBranchOptions: vm.deleteBranchOptions // qmllint disable unqualified
                deleteBranchOnMerge: vm.deleteBranchOnMerge // qmllint disable unqualified
                footer: vm.pullRequestsFooter // qmllint disable unqualified
                footerIsError: vm.pullRequestsFooterIsError // qmllint disable unqualified
                onActiveToggled: (on) => vm.pullRequestsEnabled = on
                onCreationPolicyActivated: (value) => vm.creationPolicy = value
                onAllowMergeCommitToggled: (on) => vm.allowMergeCommit = on
                onAllowSquashMergeToggled: (on) => vm.allowSquashMerge = on
                onAllowRebaseMergeToggled: (on) => vm.allowRebaseMerge = on
                onDeleteBranchOnMergeActivated: (value) => vm.deleteBranchOnMerge = value
            }
            FormSection {
                Layout.topMargin: 24
                header: "GitHub Pages · Build and deployment"
                PickerRow {
                    tinted: false
                    objectName: "pagesSourcePicker"
                    symbol: "globe"
                    label: "Origen"
                    options: vm.pagesSourceOptions // qmllint disable unqualified
                    value: vm.pagesSource // qmllint disable unqualified
                    onActivated: (value) => vm.pagesSource = value
                }
                FormRow {
                    objectName: "pagesBranchRow"
                    visible: vm.showPagesBranch // qmllint disable unqualified
                    IconLabel {
                        icon: "arrow.triangle.branch"
                        text: "Rama"
                        font.pixelSize: Theme.calloutSize
                        color: Theme.primary
                        wrapMode: Text.NoWrap
                    }
                    TextField {
                        objectName: "pagesBranchField"
                        Layout.fillWidth: true
                        horizontalAlignment: TextInput.AlignRight
                        placeholderText: "Rama por defecto"
                        text: vm.pagesBranch // qmllint disable unqualified
                        onTextEdited: vm.pagesBranch = text // qmllint disable unqualified
                        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                        Accessible.name: "Rama"
                    }
                }
                PickerRow {
                    tinted: false
                    objectName: "pagesFolderPicker"
                    visible: vm.showPagesBranch // qmllint disable unqualified
                    symbol: "folder"
                    label: "Carpeta"
                    options: [
                        { title: "/ (root)", value: 0 },
                        { title: "/docs", value: 1 }
                    ]
                    value: vm.pagesFolder // qmllint disable unqualified
                    onActivated: (value) => vm.pagesFolder = value
                }
                footerItems: [
                    FooterLabel { objectName: "pagesFooter"; text: vm.pagesFooter } // qmllint disable unqualified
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
        id: variableSheet
        objectName: "variableSheet"
        visible: vm.isEditingVariable
        focus: true
        dismissible: variableLoader.editor ? variableLoader.editor.model.dismissible : true
        onOpened: if (variableLoader.editor) variableLoader.editor.focusInitialField()
        onClosed: vm.closeVariableEditor()
        Loader {
            id: variableLoader
            readonly property VariableEditorView editor: item as VariableEditorView
            anchors.fill: parent
            active: variableSheet.visible
            sourceComponent: VariableEditorView {
                onDismiss: vm.closeVariableEditor() // qmllint disable unqualified
            }
            onLoaded: vm.prepareVariableEditor(editor.model)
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
