import QtQuick
import QtQuick.Controls.Material
import Talvora

// The search field of the repository lists, with a clear button.
TextField {
    id: field
    objectName: "searchField"
    placeholderText: "Buscar o propietario/repositorio"
    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhPreferLowercase
    Accessible.name: placeholderText
    font.pixelSize: Theme.bodySize
    leftPadding: 34
    rightPadding: text.length > 0 ? 34 : 10
    topPadding: 8
    bottomPadding: 8
    implicitHeight: 38
    selectByMouse: true

    // Ctrl+F: the search of the list on screen.
    Shortcut {
        sequence: "Ctrl+F"
        enabled: field.visible
        onActivated: {
            field.forceActiveFocus(Qt.ShortcutFocusReason)
            field.selectAll()
        }
    }

    background: Rectangle {
        radius: 10
        color: "#E3E3E8"
    }
    Icon {
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        name: "magnifyingglass"
        size: 20
        color: Theme.secondary
    }
    ToolButton {
        objectName: "clearSearchButton"
        visible: field.text.length > 0
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 34
        height: 34
        padding: 0
        focusPolicy: Qt.NoFocus
        Accessible.name: "Borrar búsqueda"
        contentItem: Icon { name: "xmark.circle.fill"; size: 18; color: Theme.tertiary }
        onClicked: field.clear()
    }
}
