pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// Environment-file text, typed, pasted or read from a file, and the names it
// would import.
Page {
    id: page
    objectName: "importEnvView"
    title: "Importar .env"
    signal dismiss()
    readonly property ImportEnvViewModel model: vm

    background: Rectangle { color: Theme.groupedBackground }

    ImportEnvViewModel {
        id: vm
        services: Services
        onFinished: page.dismiss()
    }

    header: NavigationBar {
        title: "Importar .env"
        leading: [
            BarButton {
                objectName: "importCancelButton"
                text: "Cancelar"
                onClicked: vm.cancel()
            }
        ]
        trailing: [
            BarButton {
                objectName: "importConfirmButton"
                text: "Importar"
                bold: true
                enabled: vm.canImport
                onClicked: vm.importItems()
            }
        ]
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 24

            FormSection {
                Layout.topMargin: 12
                header: "Contenido"
                FormRow {
                    implicitHeight: 210
                    ScrollView {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 194
                        TextArea {
                            id: envText
                            objectName: "envTextEditor"
                            font.family: Theme.monospace
                            font.pixelSize: Theme.captionSize
                            wrapMode: TextEdit.WrapAnywhere
                            text: vm.text
                            onTextChanged: if (text !== vm.text) vm.text = text
                            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
                            Accessible.name: "Contenido"
                            background: null
                            Label {
                                objectName: "envPlaceholder"
                                visible: envText.text.length === 0
                                x: envText.leftPadding
                                y: envText.topPadding
                                text: "API_KEY=valor\nexport DB_URL=\"postgres://…\""
                                textFormat: Text.PlainText
                                font.family: Theme.monospace
                                font.pixelSize: Theme.captionSize
                                color: Theme.tertiary
                                Accessible.ignored: true
                            }
                        }
                    }
                }
                footerItems: [
                    FooterLabel { objectName: "importContentFooter"; text: vm.contentFooter }
                ]
            }

            FormSection {
                objectName: "importDestinationSection"
                visible: vm.canChooseDestination
                header: "Importar"
                PickerRow {
                    tinted: false
                    objectName: "importDestinationPicker"
                    symbol: "tray.full"
                    label: "Importar"
                    options: vm.destinationOptions
                    value: vm.destination
                    onActivated: (value) => vm.destination = value
                }
            }

            FormSection {
                Button {
                    objectName: "pasteEnvButton"
                    Layout.fillWidth: true
                    flat: true
                    text: "Pegar"
                    Accessible.name: text
                    contentItem: IconLabel {
                        icon: "doc.on.clipboard"
                        text: "Pegar"
                        font.pixelSize: Theme.calloutSize
                        color: Theme.accent
                        wrapMode: Text.NoWrap
                    }
                    onClicked: vm.paste()
                }
                Rectangle { Layout.fillWidth: true; Layout.leftMargin: 16; height: 1; color: Theme.separator }
                Button {
                    objectName: "openFileButton"
                    Layout.fillWidth: true
                    flat: true
                    text: "Abrir archivo…"
                    enabled: !vm.showFileImporter
                    Accessible.name: text
                    contentItem: IconLabel {
                        icon: "folder"
                        text: "Abrir archivo…"
                        font.pixelSize: Theme.calloutSize
                        color: Theme.accent
                        wrapMode: Text.NoWrap
                    }
                    onClicked: vm.openFile()
                }
                FormRow {
                    objectName: "fileErrorRow"
                    visible: vm.fileError.length > 0
                    IconLabel {
                        Layout.fillWidth: true
                        icon: "exclamationmark.triangle.fill"
                        text: vm.fileError
                        font.pixelSize: Theme.subheadlineSize
                        color: Theme.red
                    }
                }
            }

            FormSection {
                objectName: "previewSection"
                visible: vm.canImport
                header: vm.previewHeader
                Repeater {
                    model: vm.previewNames
                    delegate: FormRow {
                        id: previewRow
                        required property string modelData
                        required property int index
                        separator: index < vm.previewNames.length - 1
                        implicitHeight: 36
                        Label {
                            objectName: "previewName"
                            Layout.fillWidth: true
                            text: previewRow.modelData
                            textFormat: Text.PlainText
                            font.family: Theme.monospace
                            font.pixelSize: Theme.footnoteSize
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }
    }
}
