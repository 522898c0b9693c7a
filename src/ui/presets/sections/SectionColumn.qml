import QtQuick
import QtQuick.Layouts
import Talvora

// Section parts one under the other, outside the form's list: each a
// {section, part} of the editor.
ColumnLayout {
    id: column
    property PresetEditorViewModel editor
    property RemovalViewModel removal
    property var parts: []
    spacing: 0

    Repeater {
        model: column.parts
        delegate: SectionRow {
            required property var modelData
            readonly property SectionColumn owner: parent as SectionColumn
            Layout.fillWidth: true
            editor: owner ? owner.editor : null
            removal: owner ? owner.removal : null
            section: modelData.section
            part: modelData.part
        }
    }
}
