import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// How the preset's repositories publish GitHub Pages.
ColumnLayout {
    id: view
    readonly property SectionRow host: parent as SectionRow
    readonly property PagesSectionModel section: host ? host.section as PagesSectionModel : null
    readonly property bool showBranch: section ? section.showBranch : false
    spacing: 0

    FormSection {
        Layout.topMargin: 24
        header: "GitHub Pages · Build and deployment"
        PickerRow {
            tinted: false
            objectName: "pagesSourcePicker"
            symbol: "globe"
            label: "Origen"
            options: view.section ? view.section.sourceOptions : []
            value: view.section ? view.section.source : 0
            onActivated: (value) => view.section.source = value
        }
        FormRow {
            objectName: "pagesBranchRow"
            visible: view.showBranch
            IconLabel {
                icon: "arrow.triangle.branch"
                text: "Rama"
                font.pixelSize: Theme.calloutSize
                color: Theme.primary
                wrapMode: Text.NoWrap
            }
            TextField {
                objectName: "pagesBranchField"
                Layout.fillWidth: true
                horizontalAlignment: TextInput.AlignRight
                placeholderText: "Rama por defecto"
                text: view.section ? view.section.branch : ""
                onTextEdited: view.section.branch = text
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                Accessible.name: "Rama"
            }
        }
        PickerRow {
            tinted: false
            objectName: "pagesFolderPicker"
            visible: view.showBranch
            symbol: "folder"
            label: "Carpeta"
            options: [
                { title: "/ (root)", value: 0 },
                { title: "/docs", value: 1 }
            ]
            value: view.section ? view.section.folder : -1
            onActivated: (value) => view.section.folder = value
        }
        footerItems: [
            FooterLabel { objectName: "pagesFooter"; text: view.section ? view.section.footer : "" }
        ]
    }
}
