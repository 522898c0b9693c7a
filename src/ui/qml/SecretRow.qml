import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// One secret of the preset: its name over the shape of its value (never the
// value), a warning mark when the name has a problem or is a duplicate.
RemovableRow {
    id: row
    required property string secretId
    required property string title
    required property bool unnamed
    required property string detail
    required property bool hasWarning
    required property string warningText
    required property int index
    signal openRequested(string id)

    objectName: "secretRow"
    firstRow: index === 0
    text: title
    Accessible.description: hasWarning ? detail + ". " + warningText : detail

    contentItem: RowLayout {
        spacing: 8
        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 2
            Label {
                objectName: "secretTitle"
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                font.family: Theme.monospace
                font.pixelSize: 16
                color: row.unnamed ? Theme.secondary : Theme.primary
                elide: Text.ElideRight
            }
            Label {
                objectName: "secretDetail"
                Layout.fillWidth: true
                text: row.detail
                font.pixelSize: 12
                color: Theme.secondary
                elide: Text.ElideRight
            }
        }
        Icon {
            objectName: "secretWarning"
            visible: row.hasWarning
            name: "exclamationmark.triangle.fill"
            size: 20
            color: Theme.orange
            Accessible.ignored: false
            Accessible.role: Accessible.StaticText
            Accessible.name: row.warningText
        }
        Icon {
            name: "chevron.right"
            size: 20
            color: Theme.tertiary
        }
    }

    onClicked: if (tapShouldAct()) row.openRequested(row.secretId)
}
