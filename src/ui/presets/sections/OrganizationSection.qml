import QtQuick
import QtQuick.Layouts
import Talvora

// Inside the destination's panel, for an organization: the organization, the
// kind of its secrets and the exact-mode switch.
ColumnLayout {
    id: view
    readonly property SectionRow host: parent as SectionRow
    readonly property OrganizationSectionModel section: host ? host.section as OrganizationSectionModel : null
    readonly property bool shown: section ? section.isOrganization : false
    spacing: 0

    PickerRow {
        tinted: false
        objectName: "organizationPicker"
        visible: view.shown
        symbol: "building.2"
        label: "Organización"
        options: view.section ? view.section.organizationOptions : []
        value: view.section ? view.section.organization : ""
        onActivated: (value) => view.section.organization = value
    }
    PickerRow {
        tinted: false
        objectName: "organizationKindPicker"
        visible: view.shown
        symbol: "key.fill"
        label: "Secretos de"
        options: view.section ? view.section.organizationKindOptions : []
        value: view.section ? view.section.organizationKind : 0
        onActivated: (value) => view.section.organizationKind = value
    }
    ToggleRow {
        tinted: false
        objectName: "onlyPresetRepositoriesToggle"
        visible: view.shown
        icon: "checklist"
        text: "Solo los repositorios del preset"
        checked: view.section ? view.section.onlyPresetRepositories : false
        onToggled: (on) => view.section.onlyPresetRepositories = on
    }
}
