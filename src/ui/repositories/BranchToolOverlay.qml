import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Talvora

// Over the form of a branch tool: the first load of the branches, or a
// repository without any.
ColumnLayout {
    id: overlay
    property int kind: BranchPullViewModel.NoOverlay

    anchors.centerIn: parent
    width: parent.width - 64
    spacing: 12
    visible: kind !== BranchPullViewModel.NoOverlay

    BusyIndicator {
        Layout.alignment: Qt.AlignHCenter
        visible: overlay.kind === BranchPullViewModel.LoadingOverlay
        running: visible
    }
    Label {
        objectName: "loadingBranchesText"
        Layout.alignment: Qt.AlignHCenter
        visible: overlay.kind === BranchPullViewModel.LoadingOverlay
        text: "Cargando ramas…"
        font.pixelSize: Theme.subheadlineSize
        color: Theme.secondary
    }
    Icon {
        Layout.alignment: Qt.AlignHCenter
        visible: overlay.kind === BranchPullViewModel.EmptyOverlay
        name: "arrow.triangle.branch"
        size: 48
        color: Theme.secondary
    }
    Label {
        objectName: "noBranchesTitle"
        Layout.alignment: Qt.AlignHCenter
        visible: overlay.kind === BranchPullViewModel.EmptyOverlay
        text: "Sin ramas"
        font.pixelSize: Theme.title2Size
        font.bold: true
    }
    Label {
        Layout.fillWidth: true
        visible: overlay.kind === BranchPullViewModel.EmptyOverlay
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: "El repositorio no tiene commits todavía."
        font.pixelSize: Theme.subheadlineSize
        color: Theme.secondary
    }
}
