import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// Second tab, until the repository browser exists.
Page {
    objectName: "repositoryBrowser"
    title: "Repositorios"
    background: Rectangle { color: Theme.groupedBackground }
    header: NavigationBar { title: "Repositorios"; largeTitle: true }
    ColumnLayout {
        anchors.centerIn: parent
        spacing: 8
        Icon { Layout.alignment: Qt.AlignHCenter; name: "book.closed"; size: 48; color: Theme.secondary }
        Label { Layout.alignment: Qt.AlignHCenter; text: "Repositorios"; font.pixelSize: 20; font.bold: true }
    }
}
