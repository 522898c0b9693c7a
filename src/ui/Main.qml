import QtQuick
import QtQuick.Controls.Material
import Talvora

// The one window of the application; its content is the root screen.
ApplicationWindow {
    id: window
    width: 390
    height: 844
    visible: true
    title: "Talvora"
    Material.theme: Material.Light
    Material.accent: Theme.accent
    Material.primary: Theme.accent
    color: Theme.groupedBackground

    RootView {
        anchors.fill: parent
    }
    // Quits as desktop applications do, through the same close as the window's button.
    Shortcut {
        sequence: ShortcutKeys.quit
        context: Qt.ApplicationShortcut
        onActivated: window.close()
    }
    FocusFrame {}
}
