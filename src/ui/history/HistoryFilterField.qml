import QtQuick
import QtQuick.Controls.Material
import Talvora

// A filter field of the Historial: plain text, named by its placeholder.
TextField {
    id: field
    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
    Accessible.name: placeholderText
    font.pixelSize: Theme.calloutSize
    leftPadding: 10
    rightPadding: 10
    topPadding: 8
    bottomPadding: 8
    implicitHeight: 38
    selectByMouse: true
    background: Rectangle {
        radius: 10
        color: "#E3E3E8"
    }
}
