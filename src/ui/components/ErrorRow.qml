import QtQuick
import QtQuick.Layouts
import Talvora

// A form row holding a warning: the triangle and the text, both coloured.
FormRow {
    id: row
    property alias text: label.text
    property color color: Theme.red
    property bool footnote: false
    implicitHeight: label.implicitHeight + 24
    IconLabel {
        id: label
        Layout.fillWidth: true
        icon: "exclamationmark.triangle.fill"
        color: row.color
        font.pixelSize: row.footnote ? 13 : 16
    }
}
