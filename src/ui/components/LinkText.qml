import QtQuick
import QtQuick.Controls.Material
import Talvora

// A tappable text in the accent colour that opens something: a link for the
// screen reader too, pressable through its press action and the keyboard.
AbstractButton {
    id: link
    signal activated()

    font.pixelSize: Theme.footnoteSize
    font.weight: Font.DemiBold
    padding: 0
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Link
    Accessible.name: text
    Accessible.onPressAction: link.activated()
    onClicked: link.activated()

    contentItem: Label {
        text: link.text
        font: link.font
        color: Theme.accent
        Accessible.ignored: true
    }
    background: null
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
