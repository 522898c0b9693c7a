import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// A form row that chooses one of `options` (texts, or {title, value}): a menu
// under the row, or, with a `stack`, a list screen pushed on it.
ItemDelegate {
    id: row
    property string symbol
    property string label
    property var options: []
    property string value
    property StackView stack: null
    property bool separator: false
    signal activated(string value)

    function optionTitle(o) { return typeof o === "string" ? o : o.title }
    function optionValue(o) { return typeof o === "string" ? o : o.value }
    readonly property string valueTitle: {
        for (let i = 0; i < options.length; ++i) {
            if (optionValue(options[i]) === value)
                return optionTitle(options[i])
        }
        return ""
    }

    Layout.fillWidth: true
    implicitHeight: Math.max(48, contentItem.implicitHeight + 16)
    padding: 0
    leftPadding: 16
    rightPadding: 16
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
            name: row.symbol
            size: 20
            color: row.enabled ? Theme.accent : Theme.tertiary
        }
        Label {
            // Takes what the value and the chevron leave, wrapping if needed.
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            text: row.label
            font.pixelSize: 16
            wrapMode: Text.Wrap
            color: row.enabled ? Theme.primary : Theme.tertiary
        }
        Label {
            objectName: "pickerValue"
            Layout.maximumWidth: row.width * 0.45
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideMiddle
            text: row.valueTitle
            font.pixelSize: 16
            color: Theme.secondary
        }
        Icon {
            name: row.stack ? "chevron.right" : "chevron.up.chevron.down"
            size: 18
            color: Theme.tertiary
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
        contentItem: ColumnLayout {
            spacing: 0
            Repeater {
                model: row.options
                ItemDelegate {
                    required property var modelData
                    Layout.fillWidth: true
                    text: row.optionTitle(modelData)
                    Accessible.role: Accessible.MenuItem
                    Accessible.name: text
                    font.pixelSize: 16
                    font.capitalization: Font.MixedCase
                    icon.width: 0
                    onClicked: {
                        menu.close()
                        row.activated(row.optionValue(modelData))
                    }
                    Icon {
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        visible: row.optionValue(parent.modelData) === row.value
                        name: "checkmark"
                        size: 18
                        color: Theme.accent
                    }
                }
            }
        }
    }
}
