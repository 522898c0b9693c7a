import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// The apply run, live, and its outcome.
Page {
    id: page
    objectName: "uploadView"
    title: vm.title
    readonly property UploadViewModel model: vm
    background: Rectangle { color: Theme.groupedBackground }

    UploadViewModel {
        id: vm
        services: Services
        active: page.visible
    }

    function outcomeColor() {
        switch (vm.outcome) {
        case UploadViewModel.Running: return Theme.accent
        case UploadViewModel.Failures: return Theme.orange
        default: return Theme.green
        }
    }

    header: NavigationBar {
        title: vm.title
        // Stops sending; what is on its way still lands.
        leading: [
            BarButton {
                objectName: "uploadStopButton"
                text: "Detener"
                visible: vm.isUploading
                enabled: vm.canStop
                onClicked: vm.stop()
            }
        ]
        trailing: [
            BarButton {
                objectName: "uploadOkButton"
                text: "OK"
                bold: true
                enabled: vm.canClose
                onClicked: vm.close()
            }
        ]
    }

    ListView {
        id: list
        objectName: "uploadRows"
        anchors.fill: parent
        model: vm.rows
        clip: true
        bottomMargin: retryBar.visible ? retryBar.height + 16 : 24
        ScrollIndicator.vertical: ScrollIndicator {}

        header: ColumnLayout {
            width: list.width // qmllint disable unqualified
            spacing: 0
            FormSection {
                Layout.topMargin: 12
                Layout.bottomMargin: 20
                FormRow {
                    implicitHeight: summary.implicitHeight + 24
                    ColumnLayout {
                        id: summary
                        Layout.fillWidth: true
                        spacing: 10
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 12
                            Icon {
                                id: outcomeIcon
                                objectName: "outcomeIcon"
                                name: vm.outcomeSymbol // qmllint disable unqualified
                                size: 36
                                color: page.outcomeColor() // qmllint disable unqualified
                                onNameChanged: swap.restart()
                                SequentialAnimation {
                                    id: swap
                                    NumberAnimation { target: outcomeIcon; property: "scale"; from: 0.6; to: 1.1; duration: 140 }
                                    NumberAnimation { target: outcomeIcon; property: "scale"; to: 1.0; duration: 90 }
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label {
                                    objectName: "uploadSetName"
                                    Layout.fillWidth: true
                                    text: vm.presetName // qmllint disable unqualified
                                    font.pixelSize: Theme.bodySize
                                    font.weight: Font.DemiBold
                                    elide: Text.ElideRight
                                }
                                Label {
                                    objectName: "uploadDestination"
                                    Layout.fillWidth: true
                                    text: vm.destination // qmllint disable unqualified
                                    font.pixelSize: Theme.detailSize
                                    color: Theme.secondary
                                    wrapMode: Text.Wrap
                                }
                            }
                        }
                        ProgressBar {
                            objectName: "uploadProgress"
                            Layout.fillWidth: true
                            from: 0
                            to: vm.progressTotal // qmllint disable unqualified
                            value: vm.progressValue // qmllint disable unqualified
                            Material.accent: page.outcomeColor() // qmllint disable unqualified
                        }
                        Label {
                            objectName: "uploadSummary"
                            Layout.fillWidth: true
                            text: vm.summaryText // qmllint disable unqualified
                            font.pixelSize: Theme.footnoteSize
                            color: Theme.secondary
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
            // The run's result as GitHub now has it.
            FormSection {
                visible: vm.canCheckOnGitHub // qmllint disable unqualified
                Layout.bottomMargin: 20
                ActionButtonRow {
                    objectName: "checkOnGitHubButton"
                    symbol: "magnifyingglass"
                    text: "Comprobar en GitHub"
                    onClicked: vm.checkOnGitHub() // qmllint disable unqualified
                }
            }
            // Every write of the run as the journal kept it.
            FormSection {
                visible: vm.canOpenHistory // qmllint disable unqualified
                Layout.bottomMargin: 20
                ActionButtonRow {
                    objectName: "historyButton"
                    symbol: "clock.arrow.circlepath"
                    text: "Historial"
                    onClicked: vm.openHistory() // qmllint disable unqualified
                }
            }
            // While GitHub's rate limit holds every request back.
            FormSection {
                objectName: "pauseBanner"
                visible: vm.isPaused // qmllint disable unqualified
                Layout.bottomMargin: 20
                FormRow {
                    implicitHeight: pauseLabel.implicitHeight + 20
                    IconLabel {
                        id: pauseLabel
                        Layout.fillWidth: true
                        icon: "hourglass"
                        text: vm.pauseText // qmllint disable unqualified
                        font.pixelSize: Theme.detailSize
                        color: Theme.orange
                        Accessible.role: Accessible.StaticText
                        Accessible.name: vm.pauseText // qmllint disable unqualified
                    }
                }
            }
        }

        // One row per repository header, error or line, each loaded from its
        // own component.
        delegate: Loader {
            id: uploadRow
            required property int index
            required property string kind
            required property var model
            width: list.width // qmllint disable unqualified
            sourceComponent: kind === "repository" ? headerComponent
                           : kind === "error" ? errorComponent : lineComponent

            Component {
                id: headerComponent
                // Status icon and the repository name, case kept; the gap
                // above parts it from the repository before.
                Item {
                    implicitHeight: headerRow.implicitHeight + 6 + (uploadRow.index > 0 ? 20 : 0) // qmllint disable unqualified
                    RowLayout {
                        id: headerRow
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 6
                        anchors.leftMargin: 32
                        anchors.rightMargin: 32
                        spacing: 6
                        UploadStatusIcon {
                            Layout.preferredWidth: 16
                            Layout.preferredHeight: 16
                            size: 16
                            box: 16
                            status: uploadRow.model.status // qmllint disable unqualified
                            symbol: uploadRow.model.symbol // qmllint disable unqualified
                            colorRole: uploadRow.model.colorRole // qmllint disable unqualified
                        }
                        Label {
                            objectName: "uploadRepositoryHeader"
                            Layout.fillWidth: true
                            text: uploadRow.model.repository // qmllint disable unqualified
                            font.pixelSize: Theme.footnoteSize
                            color: Theme.secondary
                            elide: Text.ElideMiddle
                            maximumLineCount: 1
                        }
                    }
                }
            }
            Component {
                id: errorComponent
                Item {
                    implicitHeight: errorLabel.implicitHeight + 20
                    GroupedRowBackground { anchors.fill: parent }
                    IconLabel {
                        id: errorLabel
                        objectName: "uploadRepositoryError"
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.leftMargin: 32
                        anchors.rightMargin: 32
                        icon: "exclamationmark.triangle.fill"
                        text: uploadRow.model.error // qmllint disable unqualified
                        font.pixelSize: Theme.captionSize
                        color: Theme.red
                    }
                }
            }
            Component {
                id: lineComponent
                Item {
                    implicitHeight: resultRow.implicitHeight + 20
                    GroupedRowBackground {
                        anchors.fill: parent
                        first: uploadRow.model.first // qmllint disable unqualified
                        last: uploadRow.model.last // qmllint disable unqualified
                    }
                    ResultRow {
                        id: resultRow
                        objectName: "uploadLine"
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.leftMargin: 32
                        anchors.rightMargin: 32
                        line: uploadRow.model // qmllint disable unqualified
                    }
                }
            }
        }
    }

    Rectangle {
        id: retryBar
        objectName: "retryBar"
        visible: vm.showRetry
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: retryButton.implicitHeight + 24
        color: Qt.rgba(0.97, 0.97, 0.98, 0.88)
        Rectangle { anchors.top: parent.top; width: parent.width; height: 1; color: Theme.separator }
        Button {
            id: retryButton
            objectName: "retryButton"
            anchors.fill: parent
            anchors.margins: 12
            anchors.topMargin: 8
            font.capitalization: Font.MixedCase
            text: vm.retryTitle
            Accessible.name: text
            onClicked: vm.retry()
            background: Rectangle {
                implicitHeight: 52
                radius: 12
                color: retryButton.pressed ? Qt.darker(Theme.accent, 1.15) : Theme.accent
            }
            contentItem: RowLayout {
                spacing: 8
                Item { Layout.fillWidth: true }
                Icon { name: "arrow.clockwise"; size: 20; color: "white" }
                Label { text: vm.retryTitle; color: "white"; font.pixelSize: Theme.bodySize; font.weight: Font.DemiBold }
                Item { Layout.fillWidth: true }
            }
        }
    }
}
