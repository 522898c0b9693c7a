import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// The connected account, the connection form, the version and disconnecting.
Page {
    id: page
    objectName: "settingsView"
    title: "Ajustes"
    signal dismiss()
    readonly property SettingsViewModel model: vm

    background: Rectangle { color: Theme.groupedBackground }

    SettingsViewModel {
        id: vm
        services: Services
    }

    header: NavigationBar {
        title: page.title
        trailing: [
            BarButton {
                objectName: "settingsOkButton"
                text: "OK"
                bold: true
                onClicked: page.dismiss()
            }
        ]
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 24

            FormSection {
                Layout.topMargin: 12
                header: "Cuenta"
                FormRow {
                    separator: true
                    implicitHeight: accountRow.implicitHeight + 24
                    RowLayout {
                        id: accountRow
                        Layout.fillWidth: true
                        spacing: 12
                        Icon {
                            name: "person.crop.circle.fill"
                            size: 40
                            color: Theme.accent
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                objectName: "accountTitle"
                                Layout.fillWidth: true
                                text: vm.accountTitle
                                font.pixelSize: Theme.bodySize
                                font.weight: Font.DemiBold
                                elide: Text.ElideRight
                            }
                            Label {
                                objectName: "accountSubtitle"
                                Layout.fillWidth: true
                                text: vm.accountSubtitle
                                font.pixelSize: Theme.detailSize
                                color: Theme.secondary
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
                FormRow {
                    label: "Repositorios"
                    separator: vm.showQuota
                    Item { Layout.fillWidth: true }
                    Label {
                        objectName: "repositoryCount"
                        text: vm.repositoryCount
                        font.pixelSize: Theme.calloutSize
                        color: Theme.secondary
                    }
                }
                FormRow {
                    visible: vm.showQuota
                    implicitHeight: quotaLabel.implicitHeight + 24
                    Label {
                        id: quotaLabel
                        objectName: "quotaLine"
                        Layout.fillWidth: true
                        text: vm.quotaText
                        font.pixelSize: Theme.subheadlineSize
                        color: Theme.secondary
                        wrapMode: Text.Wrap
                    }
                }
            }

            ConnectionSections {
                objectName: "connectionSections"
                submitTitle: "Guardar cambios"
                onConnected: page.dismiss()
            }

            FormSection {
                FormRow {
                    Button {
                        objectName: "disconnectButton"
                        Layout.fillWidth: true
                        flat: true
                        text: "Desconectar cuenta"
                        Material.foreground: Theme.red
                        font.pixelSize: Theme.calloutSize
                        font.capitalization: Font.MixedCase
                        onClicked: vm.confirmDisconnect = true
                    }
                }
                footerItems: [
                    Label {
                        objectName: "versionLine"
                        width: parent ? parent.width : 0
                        topPadding: 8
                        horizontalAlignment: Text.AlignHCenter
                        text: vm.versionText
                        font.pixelSize: Theme.footnoteSize
                        color: Theme.secondary
                    }
                ]
            }
        }
    }

    ConfirmationDialog {
        objectName: "disconnectDialog"
        shown: vm.confirmDisconnect
        title: "¿Desconectar la cuenta?"
        message: DeviceTexts.deleteTokenMessage
        actionText: "Desconectar"
        onAccepted: {
            vm.disconnect()
            page.dismiss()
        }
        onDone: vm.confirmDisconnect = false
    }
}
