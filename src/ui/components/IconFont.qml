pragma Singleton
import QtQuick

// Loads the bundled symbol font once for every Icon.
QtObject {
    readonly property FontLoader loader: FontLoader {
        source: "qrc:/talvora/fonts/MaterialIcons-Regular.ttf"
    }
    readonly property string family: loader.name
}
