import QtQuick
import QtQuick.Controls.Material
import Talvora

// A section footer in plain text (it may hold names the user typed).
Label {
    width: parent ? parent.width : implicitWidth
    wrapMode: Text.Wrap
    textFormat: Text.PlainText
    font.pixelSize: Theme.footnoteSize
    color: Theme.secondary
}
