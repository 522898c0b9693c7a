pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// The list screen of a picker: every option, the chosen one checked.
Page {
    id: page
    property var options: []
    property string value
    signal chosen(string value)

    objectName: "choiceListView"
    background: Rectangle { color: Theme.groupedBackground }
    header: NavigationBar {
        title: page.title
        leading: [ BackButton {} ]
    }

    ListView {
        id: list
        objectName: "choiceList"
        anchors.fill: parent
        anchors.topMargin: 12
        clip: true
        model: page.options
        ScrollIndicator.vertical: ScrollIndicator {}
        delegate: ItemDelegate {
            id: choice
            required property var modelData
            required property int index
            readonly property string choiceValue: typeof modelData === "string" ? modelData : modelData.value
            readonly property string choiceTitle: typeof modelData === "string" ? modelData : modelData.title
            x: 16
            width: list.width - 32
            height: 48
            Accessible.role: Accessible.Button
            Accessible.name: choiceTitle
            background: Rectangle {
                color: choice.pressed ? Theme.separator : Theme.sectionBackground
                radius: 10
                // Only the first and the last row round their outer corners.
                Rectangle { visible: choice.index > 0; anchors.top: parent.top; width: parent.width; height: 10; color: parent.color }
                Rectangle { visible: choice.index < list.count - 1; anchors.bottom: parent.bottom; width: parent.width; height: 10; color: parent.color }
            }
            contentItem: RowLayout {
                spacing: 12
                Label {
                    Layout.fillWidth: true
                    Layout.leftMargin: 4
                    text: choice.choiceTitle
                    font.pixelSize: Theme.calloutSize
                    elide: Text.ElideMiddle
                }
                Icon {
                    visible: choice.choiceValue === page.value
                    name: "checkmark"
                    size: 18
                    color: Theme.accent
                }
            }
            onClicked: page.chosen(choiceValue)
        }
    }
}
