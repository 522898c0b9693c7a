import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// One line of one repository of an apply run.
RowLayout {
    id: row
    required property var line   // {name, status, message, detail, statusWord, symbol, colorRole}
    spacing: 10

    UploadStatusIcon {
        Layout.preferredWidth: 20
        Layout.preferredHeight: 20
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 0
        size: 18
        box: 20
        status: row.line.status
        symbol: row.line.symbol
        colorRole: row.line.colorRole
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        spacing: 2
        Label {
            Layout.fillWidth: true
            text: row.line.name
            font.family: Theme.monospace
            font.pixelSize: Theme.detailSize
            wrapMode: Text.WrapAnywhere
        }
        Label {
            visible: text !== ""
            Layout.fillWidth: true
            text: row.line.detail ?? ""
            wrapMode: Text.Wrap
            font.pixelSize: Theme.captionSize
            color: Theme.secondary
        }
        Label {
            // A failure's text, or why GitHub does not offer it here.
            visible: text !== "" && (row.line.status === UploadStatus.Failed
                                     || row.line.status === UploadStatus.Unavailable)
            Layout.fillWidth: true
            text: row.line.message
            wrapMode: Text.Wrap
            font.pixelSize: Theme.captionSize
            color: row.line.status === UploadStatus.Failed ? Theme.red : Theme.secondary
        }
    }
    Label {
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 2
        text: row.line.statusWord
        font.pixelSize: Theme.captionSize
        color: Theme.secondary
    }
}
