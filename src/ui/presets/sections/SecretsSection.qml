import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// The preset's secrets: the header, one row each, and the end of their panel
// with the add and import buttons and what seals the values.
Loader {
    id: view
    readonly property SectionRow host: parent as SectionRow
    readonly property SecretsSectionModel section: host ? host.section as SecretsSectionModel : null
    readonly property string part: host ? host.part : ""
    sourceComponent: !section ? null : part === "header" ? headerComponent : part === "item" ? itemComponent
                                                                                             : endComponent

    Component {
        id: headerComponent
        ColumnLayout {
            id: header
            readonly property SecretsSection view: parent as SecretsSection
            readonly property string text: view && view.section ? view.section.header : ""
            spacing: 0
            Label {
                objectName: "secretsHeader"
                Layout.fillWidth: true
                Layout.topMargin: 24
                Layout.bottomMargin: 6
                Layout.leftMargin: 32
                Layout.rightMargin: 16
                text: header.text.toUpperCase()
                Accessible.name: header.text
                font.pixelSize: Theme.footnoteSize
                color: Theme.secondary
                elide: Text.ElideRight
            }
        }
    }
    Component {
        id: itemComponent
        SecretRow {
            readonly property SecretsSection view: parent as SecretsSection
            readonly property SectionRow host: view ? view.host : null
            readonly property var row: host ? host.row : null
            secretId: row ? row.secretId : ""
            title: row ? row.title : ""
            unnamed: row ? row.unnamed : false
            detail: row ? row.detail : ""
            hasWarning: row ? row.hasWarning : false
            warningText: row ? row.warningText : ""
            index: host ? host.partRow : 0
            clip: true
            canRemoveFromRepositories: host && host.removal ? host.removal.available : false
            onOpenRequested: (id) => view.section.edit(id)
            onRemoveRequested: view.section.remove(secretId)
            onRemoveFromRepositoriesRequested: (id) => host.removal.requestSecret(id)
            organization: host && host.removal ? host.removal.organization : false
            onRemoveAccessRequested: (id) => host.removal.requestAccessRemoval(id)
            onDeleteFromOrganizationRequested: (id) => host.removal.requestOrganizationDeletion(id)
        }
    }
    Component {
        id: endComponent
        ColumnLayout {
            id: end
            readonly property SecretsSection view: parent as SecretsSection
            readonly property SecretsSectionModel section: view ? view.section : null
            readonly property SectionRow host: view ? view.host : null
            spacing: 0
            // The end of the secrets' panel.
            Item {
                Layout.fillWidth: true
                implicitHeight: secretButtons.implicitHeight
                GroupedRowBackground {
                    anchors.fill: parent
                    first: end.section ? end.section.count === 0 : true
                    last: true
                }
                ColumnLayout {
                    id: secretButtons
                    x: 16
                    width: parent.width - 32
                    spacing: 0
                    Item { visible: end.section ? end.section.count > 0 : false; Layout.preferredHeight: 1 }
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
                        onClicked: end.section.add()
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
                        onClicked: end.host.editor.showImport = true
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
                    text: end.section ? end.section.valuesStorageNote : ""
                }
            }
        }
    }
}
