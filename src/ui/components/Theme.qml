pragma Singleton
import QtQuick

// Colour roles the screens name: accent, secondary, red for errors, …
QtObject {
    readonly property color accent: "#1E6FD9"
    readonly property color groupedBackground: "#F2F2F7"
    readonly property color sectionBackground: "#FFFFFF"
    // The row whose page is open beside the list.
    readonly property color selectedRowBackground: "#E3EEFB"
    readonly property color separator: "#D8D8DC"
    readonly property color primary: "#1C1C1E"
    readonly property color secondary: "#6C6C72"
    readonly property color tertiary: "#A3A3A8"
    readonly property color red: "#E0362C"
    readonly property color orange: "#F08A00"
    readonly property color green: "#2A9D47"
    readonly property color indigo: "#5856D6"
    readonly property string monospace: "DejaVu Sans Mono"

    // Type scale: every text size the screens use, largest first.
    readonly property int largeTitleSize: 32 // a bar's large title
    readonly property int titleSize: 28 // onboarding
    readonly property int title2Size: 22 // empty states
    readonly property int title3Size: 18 // confirmation buttons
    readonly property int bodySize: 17 // bar titles, buttons, alert titles
    readonly property int calloutSize: 16 // form rows
    readonly property int subheadlineSize: 15
    readonly property int detailSize: 14 // lines of a run or a preview
    readonly property int footnoteSize: 13 // section headers and footers
    readonly property int captionSize: 12 // messages under a line
    readonly property int caption2Size: 11 // tab titles, group labels

    // Window sizes. From `wideWidth` on, a tab shows its list in a column of
    // `listColumnWidth` beside the page opened from it; forms never grow past
    // `readableWidth`; sheets keep the phone's width on a wide window.
    readonly property int wideWidth: 900
    readonly property int listColumnWidth: 380
    readonly property int readableWidth: 640
    readonly property int phoneWidth: 390
    readonly property int phoneHeight: 844

    // The side margin that keeps content of this width within readableWidth.
    function readableInset(width: real): real {
        return Math.max(0, Math.ceil((width - readableWidth) / 2))
    }
}
