import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// A form row that chooses one of `options`: texts, or {title, value, icon}
// (the icon shows in the menu); an option given as {text, icon} has its index
// for value. Pressing the row opens a menu under it, or,
// with a `stack`, pushes a list screen on it. For a screen reader it is a
// combo box named by the label, described by the chosen option.
ItemDelegate {
    id: row
    property string symbol
    property string label
    property var options: []
    property var value
    property NavigationStack stack: null
    property bool separator: false
    // As in ToggleRow; tinted, a chevron follows the value, untinted, a
    // drop-down arrow.
    property bool tinted: true
    // Untinted, the value takes the chosen option's width instead of the
    // longest one's, leaving long labels the room (a column of such rows).
    property bool fitValue: false
    signal activated(var value)

    function optionTitle(o) { return typeof o === "string" ? o : o.title !== undefined ? o.title : o.text }
    function optionValue(o, index) { return typeof o === "string" ? o : o.value !== undefined ? o.value : index }
    function optionIcon(o) { return typeof o === "string" ? "" : o.icon || "" }
    readonly property string valueTitle: {
        for (let i = 0; i < options.length; ++i) {
            if (optionValue(options[i], i) === value)
                return optionTitle(options[i])
        }
        return ""
    }
    // Untinted, the value takes the width of the longest option, as a drop-down does.
    readonly property real widestTitle: {
        let widest = 0
        for (let i = 0; i < options.length; ++i)
            widest = Math.max(widest, metrics.advanceWidth(optionTitle(options[i])))
        return Math.ceil(widest)
    }
    FontMetrics {
        id: metrics
        font.pixelSize: Theme.calloutSize
    }

    Layout.fillWidth: true
    implicitHeight: Math.max(tinted ? 48 : 64, contentItem.implicitHeight + 16)
    padding: 0
    leftPadding: 16
    rightPadding: tinted ? 16 : 8
    Accessible.role: Accessible.ComboBox
    Accessible.name: label
    Accessible.description: valueTitle

    onClicked: {
        if (stack) {
            stack.push(choiceList, { title: label, options: options, value: value })
        } else {
            menu.open()
        }
    }

    Component {
        id: choiceList
        ChoiceListView {
            onChosen: (chosen) => {
                row.activated(chosen)
                if (row.stack)
                    row.stack.pop()
            }
        }
    }

    contentItem: RowLayout {
        spacing: 12
        Icon {
            // Untinted, symbol and label sit closer, as in an IconLabel.
            Layout.rightMargin: row.tinted ? 0 : -4
            name: row.symbol
            size: row.tinted ? 20 : 16 * 1.15
            color: !row.enabled ? Theme.tertiary : row.tinted ? Theme.accent : Theme.primary
        }
        Label {
            // Takes what the trailing part leaves, wrapping if needed.
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.topMargin: row.tinted ? 0 : 6
            Layout.bottomMargin: row.tinted ? 0 : 6
            text: row.label
            font.pixelSize: Theme.calloutSize
            wrapMode: Text.Wrap
            color: row.enabled ? Theme.primary : Theme.tertiary
        }
        Label {
            objectName: "pickerValue"
            // Fitted, the values are short words: shown whole.
            Layout.maximumWidth: row.fitValue ? implicitWidth : row.tinted ? row.width * 0.45 : Math.max(120, row.width * 0.55)
            Layout.preferredWidth: row.fitValue ? implicitWidth : row.tinted ? -1 : row.widestTitle
            Layout.minimumWidth: row.fitValue ? implicitWidth : 0
            horizontalAlignment: row.tinted ? Text.AlignRight : Text.AlignLeft
            elide: Text.ElideMiddle
            text: row.valueTitle
            font.pixelSize: Theme.calloutSize
            color: Theme.secondary
        }
        Icon {
            name: row.stack ? "chevron.right" : row.tinted ? "chevron.up.chevron.down" : "arrowtriangle.down.fill"
            size: row.tinted ? 18 : 24
            color: row.tinted ? Theme.tertiary : Theme.secondary
        }
    }

    Rectangle {
        visible: row.separator
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        height: 1
        color: Theme.separator
    }

    Popup {
        id: menu
        x: row.width - width - 8
        y: row.height - 4
        width: 220
        padding: 0
        modal: true
        dim: false
        background: Rectangle { radius: 12; color: Theme.sectionBackground; border.color: Theme.separator }
        ColumnLayout {
            width: menu.availableWidth
            spacing: 0
            Repeater {
                model: row.options
                ItemDelegate {
                    id: choice
                    required property var modelData
                    required property int index
                    readonly property bool chosen: row.optionValue(modelData, index) === row.value // qmllint disable unqualified
                    readonly property string symbol: row.optionIcon(modelData) // qmllint disable unqualified
                    Layout.fillWidth: true
                    text: row.optionTitle(modelData) // qmllint disable unqualified
                    Accessible.role: Accessible.MenuItem
                    Accessible.name: text
                    font.pixelSize: Theme.calloutSize
                    font.capitalization: Font.MixedCase
                    icon.width: 0
                    leftPadding: 16
                    rightPadding: 36
                    contentItem: IconLabel {
                        icon: choice.symbol
                        iconSize: choice.symbol.length > 0 ? 18 : 0
                        spacing: choice.symbol.length > 0 ? 8 : 0
                        text: choice.text
                        font.pixelSize: Theme.calloutSize
                        wrapMode: Text.NoWrap
                        color: Theme.primary
                    }
                    onClicked: {
                        menu.close() // qmllint disable unqualified
                        row.activated(row.optionValue(modelData, index))
                    }
                    Icon {
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        visible: choice.chosen
                        name: "checkmark"
                        size: 18
                        color: Theme.accent
                    }
                }
            }
        }
    }
}
