import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// A failed load: the red description and "Reintentar".
FormSection {
    id: section
    property string text
    signal retry()

    ErrorRow {
        objectName: "loadErrorRow"
        separator: true
        text: section.text
    }
    FormRow {
        Button {
            objectName: "retryButton"
            Layout.fillWidth: true
            flat: true
            text: "Reintentar"
            font.pixelSize: Theme.calloutSize
            font.capitalization: Font.MixedCase
            Material.foreground: Theme.accent
            onClicked: section.retry()
        }
    }
}
