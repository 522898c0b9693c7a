import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// First screen while no account is connected.
Page {
    id: page
    objectName: "onboardingView"
    title: "Bienvenido"
    background: Rectangle { color: Theme.groupedBackground }
    header: NavigationBar { title: page.title }
    // The form keeps a readable width on a wide window.
    leftPadding: Theme.readableInset(width)
    rightPadding: Theme.readableInset(width)

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 24

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 32
                Layout.rightMargin: 32
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                spacing: 12
                Icon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "key.viewfinder"
                    size: 56
                    color: Theme.accent
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Talvora"
                    font.pixelSize: Theme.titleSize
                    font.bold: true
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Guarda presets de secretos y ajustes, y aplícalos a uno o varios repositorios de GitHub de una vez."
                    font.pixelSize: Theme.subheadlineSize
                    color: Theme.secondary
                }
            }

            ConnectionSections {
                objectName: "connectionSections"
                submitTitle: "Conectar"
                // The root screen switches to the tabs once the token is set.
            }

            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.leftMargin: 32
                Layout.rightMargin: 32
                Layout.maximumWidth: page.availableWidth - 64
                spacing: 6
                Icon {
                    Layout.alignment: Qt.AlignTop
                    name: "lock.fill"
                    size: 14
                    color: Theme.secondary
                }
                // As wide as its words, so the lock stays beside them.
                Label {
                    Layout.maximumWidth: page.availableWidth - 64 - 20
                    text: DeviceTexts.tokenStorageNote
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: Theme.footnoteSize
                    color: Theme.secondary
                }
            }
        }
    }
}
