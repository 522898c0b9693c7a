import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// "Entornos": each deployment environment with its reviewers, wait timer and
// branch policy, then the exact-mode switch and the button that adds one.
ColumnLayout {
    id: view
    readonly property SectionRow host: parent as SectionRow
    readonly property EnvironmentsSectionModel section: host ? host.section as EnvironmentsSectionModel : null
    readonly property var environments: section ? section.environments : []
    spacing: 0

    Repeater {
        // By count: editing a field keeps its row (and the field's focus).
        model: view.section ? view.section.count : 0
        delegate: FormSection {
            id: environmentForm
            required property int index
            // Typed through the parent: the linter cannot see the page's ids from here.
            readonly property EnvironmentsSection owner: parent as EnvironmentsSection
            readonly property EnvironmentsSectionModel section: owner ? owner.section : null
            readonly property var environment: owner ? owner.environments[index] ?? ({}) : ({})
            readonly property string title: environment.name ? environment.name : "Entorno sin nombre"
            Layout.fillWidth: true
            Layout.topMargin: 24
            header: index === 0 ? "Entornos · " + title : title

            FormRow {
                IconLabel {
                    icon: "server.rack"
                    text: "Nombre"
                    font.pixelSize: Theme.calloutSize
                    color: Theme.primary
                    wrapMode: Text.NoWrap
                }
                TextField {
                    objectName: "environmentNameField"
                    Layout.fillWidth: true
                    horizontalAlignment: TextInput.AlignRight
                    placeholderText: "production"
                    text: environmentForm.environment.name ?? ""
                    onTextEdited: environmentForm.section.setName(environmentForm.index, text)
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                    Accessible.name: "Nombre del entorno"
                }
            }
            FormRow {
                IconLabel {
                    icon: "person.crop.circle"
                    text: "Usuarios"
                    font.pixelSize: Theme.calloutSize
                    color: Theme.primary
                    wrapMode: Text.NoWrap
                }
                TextField {
                    objectName: "environmentUsersField"
                    Layout.fillWidth: true
                    horizontalAlignment: TextInput.AlignRight
                    placeholderText: "alice, bob"
                    text: environmentForm.environment.users ?? ""
                    onEditingFinished: environmentForm.section.setUsers(environmentForm.index, text)
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                    Accessible.name: "Revisores: usuarios, separados por comas"
                }
            }
            FormRow {
                IconLabel {
                    icon: "person.2"
                    text: "Equipos"
                    font.pixelSize: Theme.calloutSize
                    color: Theme.primary
                    wrapMode: Text.NoWrap
                }
                TextField {
                    objectName: "environmentTeamsField"
                    Layout.fillWidth: true
                    horizontalAlignment: TextInput.AlignRight
                    placeholderText: "deploy, ops"
                    text: environmentForm.environment.teams ?? ""
                    onEditingFinished: environmentForm.section.setTeams(environmentForm.index, text)
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                    Accessible.name: "Revisores: equipos de la organización, separados por comas"
                }
            }
            ToggleRow {
                tinted: false
                objectName: "environmentSelfReviewToggle"
                icon: "person.crop.circle.fill"
                text: "Impedir que quien lanza el despliegue lo apruebe"
                checked: environmentForm.environment.preventSelfReview ?? false
                onToggled: (on) => environmentForm.section.setPreventSelfReview(environmentForm.index, on)
            }
            FormRow {
                IconLabel {
                    icon: "hourglass"
                    text: "Espera (minutos)"
                    font.pixelSize: Theme.calloutSize
                    color: Theme.primary
                    wrapMode: Text.NoWrap
                }
                TextField {
                    objectName: "environmentWaitField"
                    Layout.fillWidth: true
                    horizontalAlignment: TextInput.AlignRight
                    placeholderText: "0"
                    text: String(environmentForm.environment.waitTimer ?? 0)
                    validator: IntValidator { bottom: 0; top: 43200 }
                    onTextEdited: environmentForm.section.setWaitTimer(environmentForm.index, text)
                    inputMethodHints: Qt.ImhDigitsOnly
                    Accessible.name: "Espera en minutos, de 0 a 43 200"
                }
            }
            PickerRow {
                tinted: false
                objectName: "environmentPolicyPicker"
                symbol: "arrow.triangle.branch"
                label: "Ramas"
                options: environmentForm.section ? environmentForm.section.policyOptions : []
                value: environmentForm.environment.policy ?? 0
                onActivated: (value) => environmentForm.section.setPolicy(environmentForm.index, value)
            }
            FormRow {
                visible: environmentForm.environment.policy === 2
                IconLabel {
                    icon: "arrow.triangle.branch"
                    text: "Patrones de ramas"
                    font.pixelSize: Theme.calloutSize
                    color: Theme.primary
                    wrapMode: Text.NoWrap
                }
                TextField {
                    objectName: "environmentBranchesField"
                    Layout.fillWidth: true
                    horizontalAlignment: TextInput.AlignRight
                    placeholderText: "main, release/*"
                    text: environmentForm.environment.branches ?? ""
                    onEditingFinished: environmentForm.section.setBranches(environmentForm.index, text)
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                    Accessible.name: "Patrones de ramas, separados por comas"
                }
            }
            FormRow {
                visible: environmentForm.environment.policy === 2
                IconLabel {
                    icon: "checklist"
                    text: "Patrones de etiquetas"
                    font.pixelSize: Theme.calloutSize
                    color: Theme.primary
                    wrapMode: Text.NoWrap
                }
                TextField {
                    objectName: "environmentTagsField"
                    Layout.fillWidth: true
                    horizontalAlignment: TextInput.AlignRight
                    placeholderText: "v*"
                    text: environmentForm.environment.tags ?? ""
                    onEditingFinished: environmentForm.section.setTags(environmentForm.index, text)
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                    Accessible.name: "Patrones de etiquetas, separados por comas"
                }
            }
            FormRow {
                Button {
                    objectName: "removeEnvironmentButton"
                    Layout.fillWidth: true
                    flat: true
                    text: "Quitar del preset"
                    font.capitalization: Font.MixedCase
                    Accessible.name: "Quitar del preset el entorno " + environmentForm.title
                    contentItem: IconLabel {
                        icon: "trash"
                        text: "Quitar del preset"
                        font.pixelSize: Theme.calloutSize
                        color: Theme.red
                        wrapMode: Text.NoWrap
                    }
                    onClicked: environmentForm.section.removeEnvironment(environmentForm.index)
                }
            }
        }
    }

    FormSection {
        Layout.topMargin: 24
        header: view.section && view.section.count > 0 ? "" : "Entornos"
        ToggleRow {
            tinted: false
            objectName: "environmentsExactToggle"
            visible: view.section ? view.section.count > 0 : false
            icon: "checklist"
            text: "Exactamente como el preset"
            checked: view.section ? view.section.exact : false
            onToggled: (on) => view.section.exact = on
        }
        FormRow {
            Button {
                objectName: "addEnvironmentButton"
                Layout.fillWidth: true
                flat: true
                text: "Añadir entorno"
                font.capitalization: Font.MixedCase
                Accessible.name: text
                contentItem: IconLabel {
                    icon: "plus.circle.fill"
                    text: "Añadir entorno"
                    font.pixelSize: Theme.calloutSize
                    color: Theme.accent
                    wrapMode: Text.NoWrap
                }
                onClicked: view.section.addEnvironment()
            }
        }
        footerItems: [
            FooterLabel { objectName: "environmentsFooter"; text: view.section ? view.section.footer : "" }
        ]
    }
}
