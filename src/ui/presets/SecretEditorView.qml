import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// One secret's name and value, in a sheet of the preset editor.
Page {
    id: page
    objectName: "secretEditorView"
    title: vm.title
    signal dismiss()
    readonly property SecretEditorViewModel model: vm

    background: Rectangle { color: Theme.groupedBackground }

    SecretEditorViewModel {
        id: vm
        services: Services
        onFinished: page.dismiss()
    }

    // A new secret starts with its name being typed.
    function focusInitialField() {
        if (vm.isNew)
            nameField.forceActiveFocus()
    }

    Component {
        id: valueEditorForm
        ScrollView {
            TextArea {
                objectName: "secretValueEditor"
                font.family: Theme.monospace
                font.pixelSize: Theme.detailSize
                wrapMode: TextEdit.WrapAnywhere
                text: vm.value // qmllint disable unqualified
                onTextChanged: if (text !== vm.value) vm.value = text // qmllint disable unqualified
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
                Accessible.name: "Valor del secreto"
                background: null
            }
        }
    }
    Component {
        id: hiddenValueForm
        Button {
            objectName: "hiddenValueButton"
            flat: true
            text: vm.hiddenValueText // qmllint disable unqualified
            Accessible.name: text
            contentItem: IconLabel {
                icon: "eye.slash"
                text: vm.hiddenValueText // qmllint disable unqualified
                font.pixelSize: Theme.subheadlineSize
                color: Theme.secondary
                wrapMode: Text.NoWrap
            }
            onClicked: vm.reveal = true // qmllint disable unqualified
        }
    }
    Component {
        id: maskedValueForm
        // The screen reader meets this cover, which names the field and
        // never tells what it holds.
        PasswordFieldCover {
            implicitHeight: valueField.implicitHeight
            Accessible.role: Accessible.EditableText
            label: "Valor del secreto"
            field: valueField
            TextField {
                id: valueField
                objectName: "secretValueField"
                anchors.fill: parent
                Accessible.ignored: true
                placeholderText: "Valor"
                font.family: Theme.monospace
                echoMode: TextInput.Password
                text: vm.value // qmllint disable unqualified
                onTextEdited: vm.value = text // qmllint disable unqualified
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhHiddenText
            }
        }
    }

    header: NavigationBar {
        title: vm.title
        leading: [
            BarButton {
                objectName: "secretCancelButton"
                text: "Cancelar"
                onClicked: vm.cancel()
            }
        ]
        trailing: [
            BarButton {
                objectName: "secretSaveButton"
                text: vm.confirmTitle
                bold: true
                enabled: vm.canSave
                onClicked: vm.save()
            }
        ]
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 24

            FormSection {
                Layout.topMargin: 12
                header: "Nombre"
                FormRow {
                    TextField {
                        id: nameField
                        objectName: "secretNameField"
                        Layout.fillWidth: true
                        placeholderText: "NOMBRE_DEL_SECRETO"
                        font.family: Theme.monospace
                        text: vm.name
                        onTextEdited: vm.name = text
                        inputMethodHints: Qt.ImhUppercaseOnly | Qt.ImhNoPredictiveText
                        Accessible.name: "Nombre del secreto"
                        onAccepted: vm.save()
                    }
                }
                footerItems: [
                    FooterLabel {
                        objectName: "nameFooter"
                        text: vm.nameFooter
                        color: vm.nameMessage.length > 0 ? Theme.red : Theme.secondary
                    }
                ]
            }

            FormSection {
                header: "Valor"
                FormRow {
                    objectName: "valueRow"
                    implicitHeight: vm.valueForm === SecretEditorViewModel.Editor ? 150 : 48
                    // Only the current form exists, so a hidden control never
                    // holds (or tells) the value.
                    Loader {
                        Layout.fillWidth: true
                        Layout.preferredHeight: vm.valueForm === SecretEditorViewModel.Editor ? 134 : implicitHeight
                        sourceComponent: vm.valueForm === SecretEditorViewModel.Editor ? valueEditorForm
                                       : vm.valueForm === SecretEditorViewModel.HiddenMultiline ? hiddenValueForm
                                       : maskedValueForm
                    }
                }
                Rectangle { Layout.fillWidth: true; Layout.leftMargin: 16; height: 1; color: Theme.separator }
                ToggleRow {
                    tinted: false
                    objectName: "revealToggle"
                    icon: "eye"
                    text: "Mostrar valor"
                    checked: vm.reveal
                    onToggled: (on) => vm.reveal = on
                }
                Rectangle { Layout.fillWidth: true; Layout.leftMargin: 16; height: 1; color: Theme.separator }
                Button {
                    objectName: "pasteValueButton"
                    Layout.fillWidth: true
                    flat: true
                    text: "Pegar"
                    Accessible.name: text
                    contentItem: IconLabel {
                        icon: "doc.on.clipboard"
                        text: "Pegar"
                        font.pixelSize: Theme.calloutSize
                        color: Theme.accent
                        wrapMode: Text.NoWrap
                    }
                    onClicked: vm.paste()
                }
                footerItems: [
                    FooterLabel { text: "Admite varias líneas: útil para claves privadas, certificados o JSON." }
                ]
            }
        }
    }
}
