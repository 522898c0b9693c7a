import QtQuick
import Talvora

// One part of the preset editor's form: loads the QML file of the part's
// section, which reads its view-model, its part and its row from here; the
// frame's own rows have no section and come from the frame's file.
Loader {
    property PresetEditorViewModel editor
    property RemovalViewModel removal
    property PresetSection section
    property string part
    property int partRow: -1
    // The row's roles, for the parts that are lists.
    property var row
    source: Qt.resolvedUrl(section ? section.view : "PresetEditorRows.qml")
}
