import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// A picker row: symbol and label on the leading side, the chosen option on
// the trailing side. `options` holds {text, icon} entries; -1 chooses none.
FormRow {
    id: picker
    property string icon
    property string text
    property var options: []
    property int currentIndex: -1
    signal activated(int index)

    IconLabel {
        icon: picker.icon
        text: picker.text
        font.pixelSize: 16
        color: Theme.primary
        Layout.fillWidth: true
        Layout.topMargin: 6
        Layout.bottomMargin: 6
    }
    ComboBox {
        id: combo
        objectName: picker.objectName + "Combo"
        Layout.maximumWidth: Math.max(120, picker.width * 0.55)
        flat: true
        implicitContentWidthPolicy: ComboBox.WidestText
        model: picker.options
        textRole: "text"
        currentIndex: picker.currentIndex
        displayText: currentIndex >= 0 ? picker.options[currentIndex].text : ""
        font.pixelSize: 16
        Material.foreground: Theme.secondary
        Accessible.name: picker.text
        onActivated: (index) => picker.activated(index)
        delegate: MenuItem {
            required property var modelData
            required property int index
            width: ListView.view ? ListView.view.width : implicitWidth
            highlighted: combo.highlightedIndex === index
            text: modelData.text
            contentItem: IconLabel {
                icon: modelData.icon || ""
                text: modelData.text
                wrapMode: Text.NoWrap
            }
        }
    }
}
