pragma Singleton
import QtQuick

// The keys of the shortcuts as tooltips and menus name them, as they are
// printed on a Spanish keyboard.
QtObject {
    readonly property string newPreset: "Ctrl+N"
    readonly property string find: "Ctrl+F"
    readonly property string apply: "Ctrl+Intro"
    readonly property string settings: "Ctrl+,"
    readonly property string reload: "F5"
    readonly property string back: "Alt+←"
    readonly property string remove: "Supr"
    readonly property string quit: "Ctrl+Q"
}
