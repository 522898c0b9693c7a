import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// Puts an empty commit on top of a branch, to run its workflows again.
Page {
    id: page
    property string repository
    property string defaultBranch
    readonly property EmptyCommitViewModel model: vm

    objectName: "emptyCommitView"
    title: "Commit vacío"
    background: Rectangle { color: Theme.groupedBackground }

    EmptyCommitViewModel {
        id: vm
        services: Services
        repository: page.repository
        defaultBranch: page.defaultBranch
    }

    Component.onCompleted: vm.reload()

    header: NavigationBar {
        title: "Commit vacío"
        leading: [ BackButton {} ]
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

            ErrorRetrySection {
                visible: vm.hasLoadError
                text: vm.loadError
                onRetry: vm.reload()
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 24
                visible: !vm.hasLoadError && vm.branches.length > 0

                FormSection {
                    PickerRow {
                        objectName: "branchPicker"
                        separator: true
                        symbol: "arrow.triangle.branch"
                        label: "Rama"
                        options: vm.branches
                        value: vm.branch
                        stack: page.StackView.view ? page.StackView.view.parent as NavigationStack : null
                        onActivated: (value) => vm.branch = value
                    }
                    FormRow {
                        objectName: "messageRow"
                        implicitHeight: messageScroll.implicitHeight + 12
                        // Grows from one line to four, then scrolls.
                        ScrollView {
                            id: messageScroll
                            objectName: "messageScroll"
                            Layout.fillWidth: true
                            // The row gives the width; lines wrap to it, never scroll sideways.
                            implicitWidth: 100
                            contentWidth: availableWidth
                            implicitHeight: Math.min(messageField.implicitHeight,
                                                     messageField.topPadding + messageField.bottomPadding
                                                     + 4 * messageField.contentHeight / Math.max(1, messageField.lineCount))
                            TextArea {
                                id: messageField
                                objectName: "messageField"
                                placeholderText: "Mensaje del commit"
                                text: vm.message
                                onTextChanged: if (text !== vm.message) vm.message = text
                                wrapMode: TextEdit.Wrap
                                font.pixelSize: Theme.calloutSize
                                background: null
                                Accessible.name: "Mensaje del commit"
                            }
                        }
                    }
                    footerItems: [
                        FootnoteText {
                            text: "El commit usa el mismo contenido que el último commit de la rama, así que no modifica ningún archivo."
                        }
                    ]
                }

                FormSection {
                    ActionButtonRow {
                        objectName: "createButton"
                        symbol: "plus.circle.fill"
                        text: "Crear commit vacío"
                        enabled: vm.canCreate
                        busy: vm.isCreating
                        onClicked: vm.create()
                    }
                }

                FormSection {
                    visible: vm.createError.length > 0
                    ErrorRow {
                        objectName: "createErrorRow"
                        text: vm.createError
                    }
                }

                FormSection {
                    visible: vm.hasCreated
                    FormRow {
                        separator: vm.createdURL.length > 0
                        implicitHeight: createdLabel.implicitHeight + 24
                        IconLabel {
                            id: createdLabel
                            objectName: "createdText"
                            Layout.fillWidth: true
                            icon: "checkmark.circle.fill"
                            color: Theme.green
                            text: vm.createdText
                            font.pixelSize: Theme.calloutSize
                        }
                    }
                    NavigationLinkRow {
                        objectName: "webLink"
                        visible: vm.createdURL.length > 0
                        external: true
                        symbol: "safari"
                        text: "Ver en GitHub"
                        onClicked: vm.openCreated()
                    }
                }
            }
        }
    }

    Shortcut {
        sequence: "F5"
        enabled: page.visible
        onActivated: vm.reload()
    }

    PullToRefresh {
        flickable: flick
        refreshing: vm.isLoading && vm.branches.length > 0
        onRefresh: vm.reload()
    }

    BranchToolOverlay {
        objectName: "branchOverlay"
        kind: vm.overlay
    }
}
