import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Talvora

// A section footer in inline Markdown (*italics*, `fixed width`). Wrapped in
// an item sized from the laid-out text: rich text reports a stale implicit
// height to layouts.
Item {
    id: footnote
    property alias text: label.text
    property alias color: label.color
    property alias horizontalAlignment: label.horizontalAlignment

    width: parent ? parent.width : 0
    implicitHeight: label.contentHeight

    Label {
        id: label
        width: footnote.width
        textFormat: Text.MarkdownText
        wrapMode: Text.Wrap
        font.pixelSize: Theme.footnoteSize
        color: Theme.secondary
        Accessible.name: AccessibleText.fromMarkdown(text)
    }
}
