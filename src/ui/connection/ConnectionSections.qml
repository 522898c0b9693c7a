import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// The connection form: token, server, account, error row and submit button.
ColumnLayout {
    id: form
    property string submitTitle
    signal connected()
    readonly property ConnectionSectionsModel model: vm

    Layout.fillWidth: true
    spacing: 24

    ConnectionSectionsModel {
        id: vm
        services: Services
        submitTitle: form.submitTitle
        onConnected: form.connected()
        onFocusedFieldChanged: form.applyFocus()
    }

    function applyFocus() {
        switch (vm.focusedField) {
        case ConnectionSectionsModel.Token: tokenField.forceActiveFocus(); break
        case ConnectionSectionsModel.Server: serverField.forceActiveFocus(); break
        case ConnectionSectionsModel.Account: accountField.forceActiveFocus(); break
        default:
            if (tokenField.activeFocus || serverField.activeFocus || accountField.activeFocus)
                form.forceActiveFocus()
        }
    }
    function reportFocus(field, has) {
        if (has)
            vm.focusedField = field
        else if (vm.focusedField === field)
            vm.focusedField = ConnectionSectionsModel.None
    }

    Component.onCompleted: vm.appear()

    FormSection {
        header: "Token de acceso personal"
        FormRow {
            // The screen reader meets this cover, which names the field and
            // never tells what it holds.
            PasswordFieldCover {
                Layout.fillWidth: true
                implicitHeight: tokenField.implicitHeight
                Accessible.role: Accessible.EditableText
                label: "Token de acceso personal"
                field: tokenField
                TextField {
                    id: tokenField
                    anchors.fill: parent
                    Accessible.ignored: true
                    objectName: "tokenField"
                    placeholderText: vm.tokenPlaceholder
                    text: vm.token
                    onTextEdited: vm.token = text
                    echoMode: TextInput.Password
                    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhHiddenText
                    EnterKey.type: Qt.EnterKeyNext
                    onAccepted: vm.returnPressed(ConnectionSectionsModel.Token)
                    onActiveFocusChanged: form.reportFocus(ConnectionSectionsModel.Token, activeFocus)
    }
            }
        }
        footerItems: [
            FootnoteText {
                objectName: "tokenFooter"
                text: vm.tokenFooter
            },
            RowLayout {
                spacing: 16
                LinkText {
                    objectName: "fineGrainedLink"
                    text: "Crear fine-grained"
                    onActivated: vm.openFineGrained()
                }
                LinkText {
                    objectName: "classicLink"
                    text: "Crear clásico"
                    onActivated: vm.openClassic()
                }
            }
        ]
    }

    FormSection {
        header: "Conexión"
        FormRow {
            label: "Servidor"
            separator: true
            TextField {
                id: serverField
                objectName: "serverField"
                Layout.fillWidth: true
                placeholderText: vm.serverPlaceholder
                text: vm.serverURL
                onTextEdited: vm.serverURL = text
                horizontalAlignment: TextInput.AlignRight
                inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                EnterKey.type: Qt.EnterKeyNext
                Accessible.name: "Servidor"
                onAccepted: vm.returnPressed(ConnectionSectionsModel.Server)
                onActiveFocusChanged: form.reportFocus(ConnectionSectionsModel.Server, activeFocus)
            }
        }
        FormRow {
            label: "Cuenta"
            TextField {
                id: accountField
                objectName: "accountField"
                Layout.fillWidth: true
                placeholderText: "Opcional"
                text: vm.account
                onTextEdited: vm.account = text
                horizontalAlignment: TextInput.AlignRight
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                EnterKey.type: Qt.EnterKeyGo
                Accessible.name: "Cuenta"
                onAccepted: vm.returnPressed(ConnectionSectionsModel.Account)
                onActiveFocusChanged: form.reportFocus(ConnectionSectionsModel.Account, activeFocus)
            }
        }
        footerItems: [
            FootnoteText {
                objectName: "connectionFooter"
                text: vm.connectionFooter
            }
        ]
    }

    FormSection {
        visible: vm.hasError
        FormRow {
            IconLabel {
                objectName: "errorRow"
                Layout.fillWidth: true
                icon: "exclamationmark.triangle.fill"
                text: vm.error
                color: Theme.red
            }
        }
    }

    FormSection {
        FormRow {
            Button {
                id: submitButton
                objectName: "submitButton"
                Layout.fillWidth: true
                flat: true
                enabled: vm.canSubmit
                // Drawn by the content below; the text names the button.
                text: form.submitTitle
                Accessible.name: vm.isConnecting ? form.submitTitle + ", conectando" : form.submitTitle
                onClicked: vm.submit()
                contentItem: Item {
                    implicitHeight: 24
                    Label {
                        anchors.centerIn: parent
                        visible: !vm.isConnecting
                        text: form.submitTitle
                        font.bold: true
                        font.pixelSize: Theme.calloutSize
                        color: submitButton.enabled ? Theme.accent : Theme.tertiary
                    }
                    BusyIndicator {
                        objectName: "connectingIndicator"
                        anchors.centerIn: parent
                        visible: vm.isConnecting
                        running: vm.isConnecting
                        implicitWidth: 24
                        implicitHeight: 24
                    }
                }
            }
        }
    }
}
