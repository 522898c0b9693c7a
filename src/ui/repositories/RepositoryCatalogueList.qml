import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import QtQuick.Templates as T
import Talvora

// The list both repository screens share: the error row, the screen's own
// sections, the catalogue (one reused delegate per visible entry) with its
// header and footer, the overlays and pull-to-refresh.
Item {
    id: frame
    // A RepositoriesViewModel or RepositorySelectionViewModel.
    required property var vm
    // The screen's sections between the error row and the catalogue.
    property Component sections
    property alias delegate: list.delegate
    property alias model: list.model
    // The rows carry a `kind` role: each kind gets its heading as a list
    // section ("manual" the manual additions, "repository" the catalogue),
    // so headings between rows need no rows created ahead of them.
    property bool sectioned: false
    readonly property alias listView: list

    ListView {
        id: list
        objectName: "catalogueList"
        anchors.fill: parent
        model: frame.vm.results
        reuseItems: true
        clip: true
        bottomMargin: 24
        ScrollIndicator.vertical: ScrollIndicator {}
        section.property: frame.sectioned ? "kind" : ""
        section.delegate: frame.sectioned ? sectionHeading : null

        Component {
            id: sectionHeading
            Item {
                id: heading
                required property string section
                readonly property string text: section === "manual" ? "Añadidos manualmente"
                                                                    : frame.vm.catalogueHeader // qmllint disable unqualified
                width: list.width // qmllint disable unqualified
                implicitHeight: text.length > 0 ? headingLabel.implicitHeight + 28 : 12
                Label {
                    id: headingLabel
                    objectName: heading.section === "manual" ? "manualAdditionsHeader" : "catalogueHeader"
                    visible: heading.text.length > 0
                    x: 32
                    y: 22
                    width: parent.width - 64
                    text: heading.text.toUpperCase()
                    Accessible.name: heading.text
                    font.pixelSize: Theme.footnoteSize
                    color: Theme.secondary
                    elide: Text.ElideRight
                }
            }
        }

        // From the keyboard: arrows move through the rows, Return opens one.
        activeFocusOnTab: true
        Keys.onUpPressed: (event) => { list.takeKeys(); event.accepted = false }
        Keys.onDownPressed: (event) => { list.takeKeys(); event.accepted = false }
        Keys.onReturnPressed: list.activateCurrent()
        Keys.onEnterPressed: list.activateCurrent()
        // A row clicked with the mouse holds the focus; the arrows hand it
        // to the list, whose current row then shows it.
        function takeKeys() {
            if (!activeFocus)
                forceActiveFocus(Qt.TabFocusReason)
        }
        function activateCurrent() {
            const row = currentItem as T.AbstractButton
            if (row)
                row.clicked()
        }

        // Pull-to-refresh: dragging the top of the list down far enough and
        // letting go reloads the catalogue.
        property bool pullArmed: false
        onVerticalOvershootChanged: if (dragging && verticalOvershoot < -72) pullArmed = true
        onDraggingChanged: {
            if (!dragging && pullArmed) {
                pullArmed = false
                frame.vm.refresh()
            }
        }

        header: ColumnLayout {
            width: list.width // qmllint disable unqualified
            spacing: 0

            // Sections that come and go above the catalogue (the candidate,
            // the manual additions) keep the top of the list in view while
            // it is showing.
            property real lastHeight: 0
            onHeightChanged: {
                const wasShowingTop = list.contentY <= list.originY + Math.max(height, lastHeight)
                lastHeight = height
                if (wasShowingTop && !list.moving)
                    Qt.callLater(list.positionViewAtBeginning)
            }

            FormSection {
                objectName: "errorSection"
                visible: frame.vm.errorText.length > 0 // qmllint disable unqualified
                Layout.topMargin: 12
                FormRow {
                    IconLabel {
                        objectName: "errorRow"
                        Layout.fillWidth: true
                        icon: "exclamationmark.triangle.fill"
                        text: frame.vm.errorText // qmllint disable unqualified
                        font.pixelSize: Theme.footnoteSize
                        color: Theme.red
                    }
                }
            }
            Loader {
                Layout.fillWidth: true
                sourceComponent: frame.sections // qmllint disable unqualified
            }
            Label {
                objectName: "catalogueHeader"
                visible: !frame.sectioned && frame.vm.catalogueHeader.length > 0 // qmllint disable unqualified
                Layout.fillWidth: true
                Layout.topMargin: 22
                Layout.bottomMargin: 6
                Layout.leftMargin: 32
                Layout.rightMargin: 32
                text: frame.vm.catalogueHeader.toUpperCase() // qmllint disable unqualified
                Accessible.name: frame.vm.catalogueHeader // qmllint disable unqualified
                font.pixelSize: Theme.footnoteSize
                color: Theme.secondary
                elide: Text.ElideRight
            }
            Item { Layout.preferredHeight: frame.sectioned || frame.vm.catalogueHeader.length > 0 ? 0 : 12 } // qmllint disable unqualified
        }

        footer: Item {
            width: list.width // qmllint disable unqualified
            implicitHeight: (emptyHeading.visible ? emptyHeading.implicitHeight + 28 : 0)
                            + (footerText.visible ? footerText.implicitHeight + 12 : 0)
            // Without results no section heads the catalogue ("Resultados (0)").
            Label {
                id: emptyHeading
                objectName: "catalogueHeader"
                visible: frame.sectioned && frame.vm.resultCount === 0 // qmllint disable unqualified
                         && frame.vm.catalogueHeader.length > 0 // qmllint disable unqualified
                x: 32
                y: 22
                width: parent.width - 64
                text: frame.vm.catalogueHeader.toUpperCase() // qmllint disable unqualified
                Accessible.name: frame.vm.catalogueHeader // qmllint disable unqualified
                font.pixelSize: Theme.footnoteSize
                color: Theme.secondary
                elide: Text.ElideRight
            }
            Label {
                id: footerText
                objectName: "catalogueFooter"
                // Also over an empty list: that is when it explains why.
                visible: frame.vm.catalogueFooter.length > 0 // qmllint disable unqualified
                x: 32
                y: 6 + (emptyHeading.visible ? emptyHeading.implicitHeight + 28 : 0)
                width: parent.width - 64
                text: frame.vm.catalogueFooter // qmllint disable unqualified
                wrapMode: Text.Wrap
                font.pixelSize: Theme.footnoteSize
                color: Theme.secondary
            }
        }
    }

    // Shown while a refresh runs with entries on screen.
    BusyIndicator {
        objectName: "refreshIndicator"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
        width: 32
        height: 32
        running: frame.vm.isRefreshing && frame.vm.overlay !== "loading"
        visible: running || list.pullArmed
    }

    ColumnLayout {
        objectName: "loadingOverlay"
        visible: frame.vm.overlay === "loading"
        anchors.centerIn: parent
        spacing: 12
        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            running: parent.visible
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Cargando repositorios…"
            font.pixelSize: Theme.subheadlineSize
            color: Theme.secondary
        }
    }

    ColumnLayout {
        objectName: "emptyOverlay"
        visible: frame.vm.overlay === "empty"
        anchors.centerIn: parent
        width: parent.width - 64
        spacing: 10
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "book.closed"
            size: 48
            color: Theme.secondary
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Sin repositorios"
            font.pixelSize: Theme.title2Size
            font.bold: true
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Desliza hacia abajo para recargar o escribe propietario/repositorio en el buscador."
            font.pixelSize: Theme.subheadlineSize
            color: Theme.secondary
        }
    }

    ColumnLayout {
        objectName: "noResultsOverlay"
        visible: frame.vm.overlay === "noResults"
        anchors.centerIn: parent
        width: parent.width - 64
        spacing: 10
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "magnifyingglass"
            size: 48
            color: Theme.secondary
        }
        Label {
            objectName: "noResultsTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: frame.vm.noResultsTitle
            font.pixelSize: Theme.title2Size
            font.bold: true
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Comprueba la ortografía o prueba con otra búsqueda."
            font.pixelSize: Theme.subheadlineSize
            color: Theme.secondary
        }
    }
}
