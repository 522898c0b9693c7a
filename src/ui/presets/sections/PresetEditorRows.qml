import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// The frame's own rows of the editor's form: a repository of the preset, and
// the destination's panel with the sections drawn inside it.
Loader {
    id: rows
    readonly property SectionRow host: parent as SectionRow
    sourceComponent: !host ? null : host.part === "repository" ? repositoryComponent : destinationComponent

    Component {
        id: repositoryComponent
        RemovableRow {
            id: repoRow
            readonly property PresetEditorRows rows: parent as PresetEditorRows
            readonly property SectionRow host: rows ? rows.host : null
            readonly property string fullName: host && host.row ? host.row.fullName : ""
            readonly property string symbol: host && host.row ? host.row.symbol : ""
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
            onRemoveRequested: host.editor.removeRepository(repoRow.fullName)
        }
    }
    Component {
        id: destinationComponent
        ColumnLayout {
            id: destination
            readonly property PresetEditorRows rows: parent as PresetEditorRows
            readonly property SectionRow host: rows ? rows.host : null
            readonly property PresetEditorViewModel editor: host ? host.editor : null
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
                        options: destination.editor ? destination.editor.targetOptions : []
                        value: destination.editor ? destination.editor.target : 0
                        onActivated: (value) => destination.editor.target = value
                    }
                    FormRow {
                        visible: destination.editor ? destination.editor.isEnvironment : false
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
                            text: destination.editor ? destination.editor.environment : ""
                            onTextEdited: destination.editor.environment = text
                            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                            Accessible.name: "Entorno"
                        }
                    }
                    // The sections that belong to the destination.
                    SectionColumn {
                        Layout.fillWidth: true
                        editor: destination.editor
                        removal: destination.host ? destination.host.removal : null
                        parts: destination.editor ? destination.editor.destinationParts : []
                    }
                }
            }
            Column {
                Layout.fillWidth: true
                Layout.topMargin: 6
                Layout.leftMargin: 32
                Layout.rightMargin: 32
                FooterLabel {
                    objectName: "destinationFooter"
                    text: destination.editor ? destination.editor.destinationFooter : ""
                }
            }
        }
    }
}
