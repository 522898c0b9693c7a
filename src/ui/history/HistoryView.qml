import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// "Historial": the runs the journal kept, newest first, and the lines of the
// one opened: beside the runs on a wide window, in their place on a phone.
Page {
    id: page
    property string routeKey
    // The preset the list starts filtered to; empty for every preset.
    property string presetId
    property bool exists: true
    // Opens the newest run at once (from a run's sheet).
    property bool opensLatestRun: false
    // The runs and the lines are two columns of the page's own.
    readonly property bool takesWholeWidth: true
    signal back()
    readonly property HistoryViewModel model: vm
    readonly property bool twoColumns: width >= Theme.wideWidth
    readonly property bool showingLines: !twoColumns && vm.selectedRunId !== 0

    objectName: "historyView"
    title: "Historial"
    background: Rectangle { color: Theme.groupedBackground }

    HistoryViewModel {
        id: vm
        services: Services
        presetId: page.presetId
    }
    Component.onCompleted: if (opensLatestRun) vm.selectNewestRun()

    function goBack() {
        if (page.showingLines) {
            vm.selectedRunId = 0
            runsList.forceActiveFocus()
        } else {
            page.back()
        }
    }
    function openRun(runId) {
        vm.selectedRunId = runId
        if (!page.twoColumns)
            linesList.forceActiveFocus()
    }

    // Back from a run's lines on a phone goes to the runs first.
    Keys.onEscapePressed: (event) => {
        event.accepted = page.showingLines
        if (page.showingLines)
            page.goBack()
    }

    // The arrows reach the list on screen even before it was tabbed to.
    Keys.onUpPressed: (event) => page.takeKeys(event)
    Keys.onDownPressed: (event) => page.takeKeys(event)
    function takeKeys(event) {
        const list = page.showingLines ? linesList : runsList
        if (list.activeFocus)
            return
        list.forceActiveFocus(Qt.TabFocusReason)
        event.accepted = true
    }

    header: NavigationBar {
        title: page.showingLines ? vm.selectedRunTitle : "Historial"
        leading: [
            BarButton {
                objectName: "backButton"
                text: page.showingLines ? "Historial" : "Atrás"
                symbol: "chevron.left"
                iconOnly: false
                shortcut: page.showingLines ? "" : ShortcutKeys.back
                onClicked: page.goBack()
            }
        ]
        trailing: [
            BarButton {
                id: exportButton
                objectName: "exportButton"
                text: "Exportar"
                symbol: "square.and.arrow.up"
                enabled: vm.canExport
                onClicked: exportMenu.popup(exportButton, exportButton.width - exportMenu.width, exportButton.height)
            }
        ]
    }

    Menu {
        id: exportMenu
        objectName: "exportMenu"
        MenuItem {
            objectName: "exportCsv"
            text: "Exportar CSV"
            onTriggered: vm.exportCsv()
        }
        MenuItem {
            objectName: "exportJson"
            text: "Exportar JSON"
            onTriggered: vm.exportJson()
        }
    }

    // ---- The runs, with the filters over them ----
    Item {
        id: runsColumn
        objectName: "historyRunsColumn"
        visible: page.twoColumns || !page.showingLines
        width: page.twoColumns ? Math.max(340, Math.round(page.width * 0.38)) : page.width
        height: parent.height

        ColumnLayout {
            id: filters
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 16
            anchors.topMargin: 8
            spacing: 8
            SearchField {
                objectName: "historySearch"
                Layout.fillWidth: true
                placeholderText: "Buscar en el historial"
                text: vm.search
                onTextChanged: vm.search = text
                Keys.onReturnPressed: vm.applyFilterNow()
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                HistoryFilterField {
                    objectName: "repositoryFilter"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    placeholderText: "Repositorio"
                    text: vm.repositoryFilter
                    onTextChanged: vm.repositoryFilter = text
                    Keys.onReturnPressed: vm.applyFilterNow()
                }
                HistoryFilterField {
                    objectName: "nameFilter"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    placeholderText: "Nombre"
                    text: vm.nameFilter
                    onTextChanged: vm.nameFilter = text
                    Keys.onReturnPressed: vm.applyFilterNow()
                }
            }
            ComboBox {
                objectName: "presetFilter"
                Layout.fillWidth: true
                model: vm.presetNames
                currentIndex: vm.presetIndex
                font.pixelSize: Theme.calloutSize
                Accessible.name: "Preset: " + displayText
                onActivated: (index) => vm.presetIndex = index
            }
            IconLabel {
                objectName: "unrecordedRuns"
                visible: vm.unrecordedText !== ""
                Layout.fillWidth: true
                icon: "exclamationmark.triangle.fill"
                text: vm.unrecordedText
                font.pixelSize: Theme.footnoteSize
                color: Theme.orange
                Accessible.role: Accessible.StaticText
                Accessible.name: vm.unrecordedText
            }
            Label {
                objectName: "exportMessage"
                visible: text !== ""
                Layout.fillWidth: true
                text: vm.isExporting ? "Elige dónde guardar…" : vm.exportMessage
                font.pixelSize: Theme.footnoteSize
                color: vm.exportFailed ? Theme.red : Theme.secondary
                wrapMode: Text.Wrap
            }
        }

        ListView {
            id: runsList
            objectName: "historyRuns"
            anchors.top: filters.bottom
            anchors.topMargin: 12
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            model: vm.runs
            clip: true
            activeFocusOnTab: true
            bottomMargin: 24
            reuseItems: true
            ScrollIndicator.vertical: ScrollIndicator {}
            Accessible.role: Accessible.List
            Accessible.name: "Ejecuciones"
            Keys.onReturnPressed: if (currentItem) page.openRun((currentItem as HistoryRunRow).runId)
            Keys.onEnterPressed: if (currentItem) page.openRun((currentItem as HistoryRunRow).runId)
            delegate: HistoryRunRow {
                id: runRow
                opened: page.twoColumns && runId === vm.selectedRunId // qmllint disable unqualified
                onClicked: {
                    runsList.currentIndex = runRow.index // qmllint disable unqualified
                    page.openRun(runRow.runId) // qmllint disable unqualified
                }
            }
        }

        Label {
            objectName: "historyEmpty"
            visible: vm.isEmpty
            anchors.top: filters.bottom
            anchors.topMargin: 48
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 64
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: vm.emptyText
            font.pixelSize: Theme.subheadlineSize
            color: Theme.secondary
        }
    }

    Rectangle {
        visible: page.twoColumns
        x: runsColumn.width
        width: 1
        height: parent.height
        color: Theme.separator
    }

    // ---- The lines of the run opened ----
    Item {
        id: linesColumn
        objectName: "historyLinesColumn"
        visible: page.twoColumns || page.showingLines
        x: page.twoColumns ? runsColumn.width + 1 : 0
        width: page.width - x
        height: parent.height

        ColumnLayout {
            id: runHeader
            visible: vm.selectedRunId !== 0
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 16
            anchors.topMargin: 12
            spacing: 4
            Label {
                objectName: "historyRunTitle"
                visible: page.twoColumns
                Layout.fillWidth: true
                text: vm.selectedRunTitle
                font.pixelSize: Theme.title3Size
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                text: vm.selectedRunDetail
                font.pixelSize: Theme.footnoteSize
                color: Theme.secondary
                wrapMode: Text.Wrap
            }
            IconLabel {
                objectName: "historyRunNotice"
                visible: vm.selectedRunNotice !== ""
                Layout.fillWidth: true
                icon: "exclamationmark.triangle.fill"
                text: vm.selectedRunNotice
                font.pixelSize: Theme.footnoteSize
                color: Theme.orange
                Accessible.role: Accessible.StaticText
                Accessible.name: vm.selectedRunNotice
            }
            RowLayout {
                visible: vm.isRestoring
                spacing: 8
                BusyIndicator {
                    running: vm.isRestoring
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                    padding: 0
                }
                Label {
                    text: "Restaurando…"
                    font.pixelSize: Theme.footnoteSize
                    color: Theme.secondary
                }
            }
        }

        ListView {
            id: linesList
            objectName: "historyLines"
            visible: vm.selectedRunId !== 0
            anchors.top: runHeader.bottom
            anchors.topMargin: 12
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            model: vm.lines
            clip: true
            activeFocusOnTab: true
            bottomMargin: 24
            reuseItems: true
            ScrollIndicator.vertical: ScrollIndicator {}
            Accessible.role: Accessible.List
            Accessible.name: "Líneas de la ejecución"
            Keys.onReturnPressed: if (currentItem) lineRequested((currentItem as HistoryLineRow).lineId)
            Keys.onEnterPressed: if (currentItem) lineRequested((currentItem as HistoryLineRow).lineId)
            function lineRequested(lineId) {
                vm.requestRestore(lineId)
            }
            delegate: HistoryLineRow {
                restoring: vm.isRestoring // qmllint disable unqualified
                onRestoreRequested: (lineId) => vm.requestRestore(lineId) // qmllint disable unqualified
            }
        }

        ColumnLayout {
            visible: vm.selectedRunId === 0
            anchors.centerIn: parent
            width: parent.width - 64
            spacing: 12
            Icon {
                Layout.alignment: Qt.AlignHCenter
                name: "clock.arrow.circlepath"
                size: 64
                color: Theme.separator
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "Elige una ejecución para ver lo que escribió."
                font.pixelSize: Theme.subheadlineSize
                color: Theme.secondary
            }
        }
    }

    ConfirmationDialog {
        objectName: "restoreDialog"
        shown: vm.showRestoreConfirmation
        title: "¿Restaurar el valor anterior?"
        message: vm.restoreConfirmationText
        actionText: "Restaurar"
        destructive: false
        onAccepted: vm.confirmRestore()
        onDone: vm.cancelRestore()
    }

    AlertDialog {
        objectName: "restoreOutcome"
        shown: vm.showRestoreOutcome
        title: vm.restoreOutcomeTitle
        message: vm.restoreOutcomeText
        onDone: vm.dismissRestoreOutcome()
    }
}
