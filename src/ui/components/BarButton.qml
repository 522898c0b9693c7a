import QtQuick
import QtQuick.Layouts
import QtQuick.Controls as Controls
import QtQuick.Controls.Material
import Talvora

// A toolbar button: a symbol, a caption, or both.
ToolButton {
    id: button
    property string symbol: ""
    property bool bold: false
    property bool iconOnly: symbol.length > 0
    // The keys that do the same, named in the tooltip.
    property string shortcut: ""
    Accessible.name: text
    Controls.ToolTip.visible: hovered && text.length > 0
    Controls.ToolTip.delay: 600
    Controls.ToolTip.text: shortcut.length > 0 ? text + " (" + shortcut + ")" : text

    contentItem: RowLayout {
        spacing: 4
        Icon {
            visible: button.symbol.length > 0
            name: button.symbol
            size: 24
            color: button.enabled ? Theme.accent : Theme.tertiary
        }
        Label {
            visible: !button.iconOnly
            text: button.text
            font.pixelSize: Theme.bodySize
            font.bold: button.bold
            color: button.enabled ? Theme.accent : Theme.tertiary
        }
    }
}
