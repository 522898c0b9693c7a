import QtQuick
import QtQuick.Controls.Material
import Talvora

// Destination of a route of the preset tab until the editor screens exist.
// A route whose preset no longer exists shows nothing.
Page {
    id: page
    property string routeKey
    property string setId
    property bool exists: true
    property bool repositorySelection: false
    signal back()

    objectName: repositorySelection ? "repositorySelectionPage" : "presetEditorPage"
    background: Rectangle { color: Theme.groupedBackground }
    header: NavigationBar {
        title: page.exists ? page.title : ""
        leading: [
            BarButton {
                objectName: "backButton"
                text: "Presets"
                symbol: "chevron.left"
                iconOnly: false
                onClicked: page.back()
            }
        ]
    }

    Label {
        visible: page.exists
        anchors.centerIn: parent
        text: page.repositorySelection ? "Repositorios" : "Editor de presets"
        color: Theme.secondary
    }
}
