import QtQuick
import QtQuick.Controls.Material
import Talvora

// A symbol by its system name (`key.fill`, `book.closed`, …), drawn from the
// bundled Material Icons font.
Text {
    id: icon
    property string name
    property real size: 20

    text: Icons.glyph(name)
    font.family: IconFont.family
    font.pixelSize: size
    color: Material.foreground
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    textFormat: Text.PlainText
    Accessible.ignored: true
}
