import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// Merges one branch into another on GitHub.
Page {
    id: page
    property string repository
    property string defaultBranch
    readonly property BranchPullViewModel model: vm

    objectName: "branchPullView"
    title: "Pull"
    background: Rectangle { color: Theme.groupedBackground }

    BranchPullViewModel {
        id: vm
        services: Services
        repository: page.repository
        defaultBranch: page.defaultBranch
    }

    Component.onCompleted: vm.reload()

    header: NavigationBar {
        title: "Pull"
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
                    header: "Ramas"
                    PickerRow {
                        objectName: "sourcePicker"
                        separator: true
                        symbol: "arrow.down.circle"
                        label: "Desde"
                        options: vm.branches
                        value: vm.source
                        stack: page.StackView.view ? page.StackView.view.parent as NavigationStack : null
                        onActivated: (value) => vm.source = value
                    }
                    PickerRow {
                        objectName: "targetPicker"
                        symbol: "arrow.up.circle"
                        label: "Hacia"
                        options: vm.targets
                        value: vm.target
                        enabled: vm.targets.length > 0
                        stack: page.StackView.view ? page.StackView.view.parent as NavigationStack : null
                        onActivated: (value) => vm.target = value
                    }
                    footerItems: [
                        FootnoteText {
                            objectName: "selectionFooter"
                            text: vm.selectionFooter
                        }
                    ]
                }

                FormSection {
                    ActionButtonRow {
                        objectName: "pullButton"
                        symbol: "arrow.triangle.merge"
                        text: "Hacer pull"
                        enabled: vm.canPull
                        busy: vm.isPulling
                        onClicked: vm.pull()
                    }
                }

                FormSection {
                    visible: vm.pullError.length > 0
                    ErrorRow {
                        objectName: "pullErrorRow"
                        text: vm.pullError
                    }
                }

                FormSection {
                    visible: vm.resultKind !== "none"
                    FormRow {
                        separator: vm.resultURL.length > 0
                        implicitHeight: resultLabel.implicitHeight + 24
                        IconLabel {
                            id: resultLabel
                            objectName: "resultText"
                            Layout.fillWidth: true
                            icon: vm.resultKind === "merged" ? "checkmark.circle.fill" : "checkmark.circle"
                            color: vm.resultKind === "merged" ? Theme.green : Theme.secondary
                            text: vm.resultText
                            font.pixelSize: Theme.calloutSize
                        }
                    }
                    NavigationLinkRow {
                        objectName: "webLink"
                        visible: vm.resultURL.length > 0
                        external: true
                        symbol: "safari"
                        text: "Ver en GitHub"
                        onClicked: vm.openResult()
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
