import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// The preset's variables: the header, one row each, and the end of their
// panel with the add button and the footer.
Loader {
    id: view
    readonly property SectionRow host: parent as SectionRow
    readonly property VariablesSectionModel section: host ? host.section as VariablesSectionModel : null
    readonly property string part: host ? host.part : ""
    sourceComponent: !section ? null : part === "header" ? headerComponent : part === "item" ? itemComponent
                                                                                             : endComponent

    Component {
        id: headerComponent
        ColumnLayout {
            id: header
            readonly property VariablesSection view: parent as VariablesSection
            readonly property string text: view && view.section ? view.section.header : ""
            spacing: 0
            Label {
                objectName: "variablesHeader"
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
            readonly property VariablesSection view: parent as VariablesSection
            readonly property SectionRow host: view ? view.host : null
            readonly property var row: host ? host.row : null
            objectName: "variableRow"
            secretId: row ? row.secretId : ""
            title: row ? row.title : ""
            unnamed: row ? row.unnamed : false
            detail: row ? row.detail : ""
            hasWarning: row ? row.hasWarning : false
            warningText: row ? row.warningText : ""
            index: host ? host.partRow : 0
            enabled: view && view.section ? view.section.enabled : true
            opacity: enabled ? 1 : 0.5
            clip: true
            canRemoveFromRepositories: host && host.removal ? host.removal.available : false
            onOpenRequested: (id) => view.section.edit(id)
            onRemoveRequested: view.section.remove(secretId)
            onRemoveFromRepositoriesRequested: (id) => host.removal.requestVariable(id)
            organization: host && host.removal ? host.removal.organization : false
            onRemoveAccessRequested: (id) => host.removal.requestAccessRemoval(id)
            onDeleteFromOrganizationRequested: (id) => host.removal.requestOrganizationDeletion(id)
        }
    }
    Component {
        id: endComponent
        ColumnLayout {
            id: end
            readonly property VariablesSection view: parent as VariablesSection
            readonly property VariablesSectionModel section: view ? view.section : null
            readonly property bool enabled: section ? section.enabled : false
            spacing: 0
            // The end of the variables' panel.
            Item {
                Layout.fillWidth: true
                implicitHeight: variableButtons.implicitHeight
                GroupedRowBackground {
                    anchors.fill: parent
                    first: end.section ? end.section.count === 0 : true
                    last: true
                }
                ColumnLayout {
                    id: variableButtons
                    x: 16
                    width: parent.width - 32
                    spacing: 0
                    Item { visible: end.section ? end.section.count > 0 : false; Layout.preferredHeight: 1 }
                    Button {
                        objectName: "addVariableButton"
                        Layout.fillWidth: true
                        flat: true
                        enabled: end.enabled
                        text: "Añadir variable"
                        font.capitalization: Font.MixedCase
                        Accessible.name: text
                        contentItem: IconLabel {
                            icon: "plus.circle.fill"
                            text: "Añadir variable"
                            font.pixelSize: Theme.calloutSize
                            color: end.enabled ? Theme.accent : Theme.tertiary
                            wrapMode: Text.NoWrap
                        }
                        onClicked: end.section.add()
                    }
                }
            }
            Column {
                Layout.fillWidth: true
                Layout.topMargin: 6
                Layout.leftMargin: 32
                Layout.rightMargin: 32
                FooterLabel { objectName: "variablesFooter"; text: end.section ? end.section.footer : "" }
            }
        }
    }
}
