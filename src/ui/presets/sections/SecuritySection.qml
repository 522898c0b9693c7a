import QtQuick
import QtQuick.Layouts
import Talvora

// The security switches the preset sets, each left as is unless chosen.
ColumnLayout {
    id: view
    readonly property SectionRow host: parent as SectionRow
    readonly property SecuritySectionModel section: host ? host.section as SecuritySectionModel : null
    spacing: 0

    FormSection {
        Layout.topMargin: 24
        header: "Seguridad"
        Repeater {
            model: view.section ? view.section.switches : []
            PickerRow {
                required property var modelData
                required property int index
                tinted: false
                fitValue: true
                objectName: modelData.name
                symbol: modelData.symbol
                label: modelData.label
                options: modelData.options
                value: modelData.value
                onActivated: (value) => view.section.choose(index, value)
            }
        }
        footerItems: [
            FooterLabel { objectName: "securityFooter"; text: view.section ? view.section.footer : "" }
        ]
    }
}
