import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// "Crear preset desde un repositorio…": the source picked from the catalogue
// (or given), read, then the checklist of what the new preset takes.
Page {
    id: page
    objectName: "presetFromRepositoryView"
    // Given by a screen of one repository: no picking.
    property string repository
    signal dismiss()
    readonly property PresetFromRepositoryViewModel model: vm

    title: "Nuevo preset"
    background: Rectangle { color: Theme.groupedBackground }

    PresetFromRepositoryViewModel {
        id: vm
        services: Services
        repository: page.repository
        onCreated: page.dismiss()
    }

    Component.onDestruction: vm.cancel()

    header: NavigationBar {
        title: page.title
        leading: [
            BarButton {
                objectName: "cancelButton"
                text: "Cancelar"
                iconOnly: false
                onClicked: page.dismiss()
            }
        ]
    }

    // 1. The source, from the catalogue and its search.
    ColumnLayout {
        objectName: "pickStep"
        visible: vm.step === "pick"
        anchors.fill: parent
        spacing: 0
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: search.implicitHeight + 12
            color: Theme.groupedBackground
            SearchField {
                id: search
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                text: vm.query
                onTextChanged: if (text !== vm.query) vm.query = text
            }
        }
        RepositoryCatalogueList {
            Layout.fillWidth: true
            Layout.fillHeight: true
            vm: vm
            sections: Component {
                ColumnLayout {
                    spacing: 0
                    FootnoteText {
                        Layout.fillWidth: true
                        Layout.topMargin: 12
                        Layout.leftMargin: 32
                        Layout.rightMargin: 32
                        text: "Elige el repositorio que ya está como quieres: se lee, no se cambia."
                    }
                    FormSection {
                        objectName: "candidateSection"
                        visible: vm.hasCandidate // qmllint disable unqualified
                        Layout.topMargin: 12
                        FormRow {
                            implicitHeight: 48
                            ItemDelegate {
                                objectName: "readCandidateButton"
                                Layout.fillWidth: true
                                Layout.leftMargin: -16
                                Layout.rightMargin: -16
                                leftPadding: 16
                                rightPadding: 16
                                Accessible.role: Accessible.Button
                                Accessible.name: vm.candidateTitle // qmllint disable unqualified
                                contentItem: IconLabel {
                                    icon: "arrow.right.circle.fill"
                                    text: vm.candidateTitle // qmllint disable unqualified
                                    font.pixelSize: Theme.bodySize
                                    color: Theme.accent
                                    wrapMode: Text.NoWrap
                                    elide: Text.ElideMiddle
                                }
                                onClicked: vm.choose(vm.candidate) // qmllint disable unqualified
                            }
                        }
                        footerItems: [
                            Label {
                                width: parent ? parent.width : 0
                                text: vm.candidateFooter // qmllint disable unqualified
                                wrapMode: Text.Wrap
                                font.pixelSize: Theme.footnoteSize
                                color: Theme.secondary
                            }
                        ]
                    }
                }
            }
            delegate: ItemDelegate {
                id: entry
                required property string fullName
                required property string name
                required property string owner
                required property bool isPrivate
                required property int index
                objectName: "sourceRepositoryRow"
                // Only a row on screen is shown to a screen reader.
                property bool pooled: false
                ListView.onPooled: pooled = true
                ListView.onReused: pooled = false
                visible: !entry.ListView.view || (!pooled && y + height > entry.ListView.view.contentY
                                                  && y < entry.ListView.view.contentY + entry.ListView.view.height)
                width: ListView.view.width
                implicitHeight: Math.max(52, contentItem.implicitHeight + 16)
                leftPadding: 32
                rightPadding: 28
                topPadding: 8
                bottomPadding: 8
                Accessible.role: Accessible.Button
                Accessible.name: fullName
                Accessible.description: isPrivate ? "Privado" : "Público"
                background: GroupedRowBackground {
                    first: entry.index === 0
                    last: entry.ListView.view && entry.index === entry.ListView.view.count - 1
                    pressed: entry.pressed
                }
                contentItem: RepositoryRow {
                    name: entry.name
                    owner: entry.owner
                    isPrivate: entry.isPrivate
                }
                onClicked: vm.choose(fullName) // qmllint disable unqualified
            }
        }
    }

    // 2. The read under way.
    ColumnLayout {
        objectName: "readingStep"
        visible: vm.step === "reading"
        anchors.centerIn: parent
        width: parent.width - 64
        spacing: 12
        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            visible: vm.readFailure.length === 0
            running: parent.visible && visible
        }
        Label {
            objectName: "readingLabel"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: vm.readFailure.length > 0 ? vm.readFailure : vm.readingText
            font.pixelSize: Theme.subheadlineSize
            color: vm.readFailure.length > 0 ? Theme.red : Theme.secondary
        }
        Button {
            objectName: "readingPickAgainButton"
            visible: vm.canPickAgain
            Layout.alignment: Qt.AlignHCenter
            flat: true
            text: "Elegir otro repositorio"
            font.pixelSize: Theme.calloutSize
            font.capitalization: Font.MixedCase
            Material.foreground: Theme.accent
            onClicked: vm.pickAgain()
        }
        Label {
            objectName: "pauseLabel"
            visible: text.length > 0
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: vm.pauseText
            font.pixelSize: Theme.footnoteSize
            color: Theme.orange
        }
    }

    // 3. What to take.
    Flickable {
        objectName: "checklistStep"
        visible: vm.step === "checklist"
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 24

            FormSection {
                Layout.topMargin: 12
                header: vm.checklistHeader
                Repeater {
                    id: partRepeater
                    model: vm.parts
                    delegate: ColumnLayout {
                        id: part
                        required property string partKey
                        required property string label
                        required property string symbol
                        required property bool isChecked
                        required property bool canTake
                        required property bool failed
                        required property string detail
                        required property int index
                        readonly property bool last: index === partRepeater.count - 1 // qmllint disable unqualified
                        Layout.fillWidth: true
                        spacing: 0
                        ToggleRow {
                            objectName: "partToggle"
                            separator: !part.last && part.detail.length === 0
                            icon: part.symbol
                            text: part.label
                            checked: part.isChecked
                            enabled: part.canTake
                            onToggled: (on) => vm.setChecked(part.partKey, on) // qmllint disable unqualified
                        }
                        Label {
                            objectName: "partDetail"
                            visible: part.detail.length > 0
                            Layout.fillWidth: true
                            Layout.leftMargin: 52
                            Layout.rightMargin: 16
                            Layout.bottomMargin: 10
                            Layout.topMargin: -6
                            text: part.detail
                            wrapMode: Text.Wrap
                            font.pixelSize: Theme.footnoteSize
                            color: part.failed ? Theme.orange : Theme.secondary
                            Accessible.name: part.label + ": " + text
                        }
                        Rectangle {
                            visible: !part.last && part.detail.length > 0
                            Layout.fillWidth: true
                            Layout.leftMargin: 16
                            implicitHeight: 1
                            color: Theme.separator
                        }
                    }
                }
                footerItems: [
                    FootnoteText {
                        objectName: "checklistFooter"
                        width: parent ? parent.width : 0
                        text: vm.checklistFooter
                    }
                ]
            }

            Button {
                objectName: "createButton"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                text: "Crear preset"
                highlighted: true
                enabled: vm.canCreate
                font.capitalization: Font.MixedCase
                font.pixelSize: Theme.calloutSize
                Material.accent: Theme.accent
                onClicked: vm.create()
            }

            FormSection {
                visible: vm.canPickAgain
                FormRow {
                    Button {
                        objectName: "pickAgainButton"
                        Layout.fillWidth: true
                        flat: true
                        text: "Elegir otro repositorio"
                        font.pixelSize: Theme.calloutSize
                        font.capitalization: Font.MixedCase
                        Material.foreground: Theme.accent
                        onClicked: vm.pickAgain()
                    }
                }
            }
        }
    }
}
