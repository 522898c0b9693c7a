import QtQuick
import Talvora

// The "Pull requests" section of a form: who may create pull requests, the
// merge methods and deleting the branch on merge. The screen binds the values
// from its view-model and writes them back from the signals.
FormSection {
    id: section

    // Tinted rows with separators (a list of settings); untinted rows without,
    // for a form that mixes them with text fields.
    property bool tinted: true
    // A first switch that turns the section on and off; the other rows show
    // only while `active`.
    property bool switchable: false
    property bool active: true
    // Hidden where the value is unknown (a server that does not have it).
    property bool showCreationPolicy: true
    property var creationPolicyOptions: []
    property var creationPolicy
    // The merge methods and the delete switch; off where they cannot be read.
    property bool mergeOptionsEnabled: true
    property bool allowMergeCommit
    property bool allowSquashMerge
    property bool allowRebaseMerge
    property bool showDeleteBranch: true
    // Without options a switch (a bool); with them a picker that may also
    // leave the setting as it is (the chosen option's value).
    property var deleteBranchOptions: []
    property var deleteBranchOnMerge
    property string footer
    property bool footerIsError: false

    signal activeToggled(bool on)
    signal creationPolicyActivated(var value)
    signal allowMergeCommitToggled(bool on)
    signal allowSquashMergeToggled(bool on)
    signal allowRebaseMergeToggled(bool on)
    signal deleteBranchOnMergeActivated(var value)

    readonly property bool deleteBranchPicked: deleteBranchOptions.length > 0

    header: "Pull requests"

    ToggleRow {
        tinted: section.tinted
        objectName: "pullRequestsToggle"
        visible: section.switchable
        icon: "arrow.triangle.pull"
        text: "Aplicar ajustes de pull requests"
        checked: section.active
        onToggled: (on) => section.activeToggled(on)
    }
    PickerRow {
        tinted: section.tinted
        objectName: "creationPolicyPicker"
        visible: section.active && section.showCreationPolicy
        separator: section.tinted
        symbol: "person.2"
        label: "Pueden crear pull requests"
        options: section.creationPolicyOptions
        value: section.creationPolicy
        onActivated: (value) => section.creationPolicyActivated(value)
    }
    ToggleRow {
        tinted: section.tinted
        objectName: "allowMergeCommitSwitch"
        visible: section.active
        separator: section.tinted
        icon: "arrow.triangle.merge"
        text: "Permitir merge commits"
        enabled: section.mergeOptionsEnabled
        checked: section.allowMergeCommit
        onToggled: (on) => section.allowMergeCommitToggled(on)
    }
    ToggleRow {
        tinted: section.tinted
        objectName: "allowSquashMergeSwitch"
        visible: section.active
        separator: section.tinted
        icon: "square.stack.3d.down.right"
        text: "Permitir squash merging"
        enabled: section.mergeOptionsEnabled
        checked: section.allowSquashMerge
        onToggled: (on) => section.allowSquashMergeToggled(on)
    }
    ToggleRow {
        tinted: section.tinted
        objectName: "allowRebaseMergeSwitch"
        visible: section.active
        separator: section.tinted && section.showDeleteBranch
        icon: "arrow.triangle.branch"
        text: "Permitir rebase merging"
        enabled: section.mergeOptionsEnabled
        checked: section.allowRebaseMerge
        onToggled: (on) => section.allowRebaseMergeToggled(on)
    }
    ToggleRow {
        tinted: section.tinted
        objectName: "deleteBranchSwitch"
        visible: section.active && section.showDeleteBranch && !section.deleteBranchPicked
        icon: "trash"
        text: "Eliminar la rama al hacer merge"
        enabled: section.mergeOptionsEnabled
        checked: section.deleteBranchOnMerge === true
        onToggled: (on) => section.deleteBranchOnMergeActivated(on)
    }
    PickerRow {
        tinted: section.tinted
        objectName: "deleteBranchPicker"
        visible: section.active && section.showDeleteBranch && section.deleteBranchPicked
        symbol: "trash"
        label: "Eliminar la rama al hacer merge"
        options: section.deleteBranchOptions
        value: section.deleteBranchOnMerge
        onActivated: (value) => section.deleteBranchOnMergeActivated(value)
    }
    footerItems: [
        FooterLabel {
            objectName: "pullRequestsFooter"
            text: section.footer
            color: section.footerIsError ? Theme.red : Theme.secondary
        }
    ]
}
