import QtQuick
import QtQuick.Layouts
import Talvora

// The pull-request settings the preset applies, switched on as a whole.
ColumnLayout {
    id: view
    readonly property SectionRow host: parent as SectionRow
    readonly property PullRequestsSectionModel section: host ? host.section as PullRequestsSectionModel : null
    spacing: 0

    PullRequestSection {
        Layout.topMargin: 24
        tinted: false
        switchable: true
        active: view.section ? view.section.enabled : false
        creationPolicyOptions: view.section ? view.section.creationPolicyOptions : []
        creationPolicy: view.section ? view.section.creationPolicy : -1
        allowMergeCommit: view.section ? view.section.allowMergeCommit : false
        allowSquashMerge: view.section ? view.section.allowSquashMerge : false
        allowRebaseMerge: view.section ? view.section.allowRebaseMerge : false
        deleteBranchOptions: view.section ? view.section.deleteBranchOptions : []
        deleteBranchOnMerge: view.section ? view.section.deleteBranchOnMerge : 0
        footer: view.section ? view.section.footer : ""
        footerIsError: view.section ? view.section.footerIsError : false
        onActiveToggled: (on) => view.section.enabled = on
        onCreationPolicyActivated: (value) => view.section.creationPolicy = value
        onAllowMergeCommitToggled: (on) => view.section.allowMergeCommit = on
        onAllowSquashMergeToggled: (on) => view.section.allowSquashMerge = on
        onAllowRebaseMergeToggled: (on) => view.section.allowRebaseMerge = on
        onDeleteBranchOnMergeActivated: (value) => view.section.deleteBranchOnMerge = value
    }
}
