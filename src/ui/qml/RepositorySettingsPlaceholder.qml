import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// Destination of an opened repository until its settings screen exists.
Page {
    id: page
    objectName: "repositorySettingsPage"
    property string repository
    signal back()

    background: Rectangle { color: Theme.groupedBackground }
    header: NavigationBar {
        title: page.repository
        leading: [
            BarButton {
                objectName: "backButton"
                text: "Repositorios"
                symbol: "chevron.left"
                iconOnly: false
                onClicked: page.back()
            }
        ]
    }

    Label {
        objectName: "repositoryName"
        anchors.centerIn: parent
        width: parent.width - 64
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WrapAnywhere
        text: page.repository
        color: Theme.secondary
    }
}
