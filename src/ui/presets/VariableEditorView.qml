import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// One Actions variable's name and value, in a sheet of the preset editor.
// The value is plain text: variables are readable on GitHub too.
Page {
    id: page
    objectName: "variableEditorView"
    title: vm.title
    signal dismiss()
    readonly property VariableEditorViewModel model: vm

    background: Rectangle { color: Theme.groupedBackground }

    VariableEditorViewModel {
        id: vm
        services: Services
        onFinished: page.dismiss()
    }

    // A new variable starts with its name being typed.
    function focusInitialField() {
        if (vm.isNew)
            nameField.forceActiveFocus()
    }

    header: NavigationBar {
        title: vm.title
        leading: [
            BarButton {
                objectName: "variableCancelButton"
                text: "Cancelar"
                onClicked: vm.cancel()
            }
        ]
        trailing: [
            BarButton {
                objectName: "variableSaveButton"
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
                        objectName: "variableNameField"
                        Layout.fillWidth: true
                        placeholderText: "NOMBRE_DE_LA_VARIABLE"
                        font.family: Theme.monospace
                        text: vm.name
                        onTextEdited: vm.name = text
                        inputMethodHints: Qt.ImhUppercaseOnly | Qt.ImhNoPredictiveText
                        Accessible.name: "Nombre de la variable"
                        onAccepted: vm.save()
                    }
                }
                footerItems: [
                    FooterLabel {
                        objectName: "variableNameFooter"
                        text: vm.nameFooter
                        color: vm.nameMessage.length > 0 ? Theme.red : Theme.secondary
                    }
                ]
            }

            FormSection {
                header: "Valor"
                FormRow {
                    implicitHeight: 120
                    ScrollView {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 104
                        TextArea {
                            objectName: "variableValueEditor"
                            font.family: Theme.monospace
                            font.pixelSize: Theme.detailSize
                            wrapMode: TextEdit.WrapAnywhere
                            placeholderText: "Valor"
                            text: vm.value
                            onTextChanged: if (text !== vm.value) vm.value = text
                            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                            Accessible.name: "Valor de la variable"
                            background: null
                        }
                    }
                }
                footerItems: [
                    FooterLabel { text: "El valor se guarda en claro en GitHub y aparece en los registros de los workflows: no guardes aquí claves ni contraseñas." }
                ]
            }
        }
    }
}
