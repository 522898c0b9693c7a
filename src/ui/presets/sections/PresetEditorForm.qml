import QtQuick
import Talvora

// The preset editor's one list, typed so that its rows, header and footer
// reach the editor and the removal sheet through `ListView.view`.
ListView {
    property PresetEditorViewModel editor
    property RemovalViewModel removal
}
