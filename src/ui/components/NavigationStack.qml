import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T
import Talvora

// The navigation of a tab: its list (`initialItem`) and the pages opened from
// it. Narrower than Theme.wideWidth the pages stack over the list, as on a
// phone; from that width the list keeps a column of its own at the leading
// side and the pages stack beside it, so opening another item from the list
// replaces the page shown (show()) and going back from the first one closes
// it.
//
// Pages come either from `routes` (a list the view-model owns, each entry a
// map with a `key` that tells routes apart) or from push and pop alone. Every
// way back — a page's back button, Escape, Alt+Left or the system back key, a
// swipe from the leading edge — goes through goBack(): a route page is left by
// asking the owner to drop its route (backRequested), any other page is
// popped here.
FocusScope {
    id: navigation

    // The list of the tab, the first page.
    property Item initialItem: null
    // The routes above the list; the stack shows exactly these, one page
    // each, keeping the pages of the common beginning.
    property var routes: []
    // Gives the page of a route: { component, properties }.
    property var pageFor: null
    // Drawn faintly where the detail goes while nothing is open beside the list.
    property string emptySymbol: ""
    signal backRequested()
    // The list is on its own again: shown after a page was left on a phone,
    // the detail column closed on a wide window.
    signal listActivated()

    readonly property bool wide: width >= Theme.wideWidth
    // A page with columns of its own (the Historial) covers the list on a
    // wide window too, until it is left.
    readonly property bool wholeWidthPage: wide && pages.depth > 1 && navigation.takesWholeWidth(pages.currentItem)
    readonly property bool listColumn: wide && !wholeWidthPage
    // The list counts as the first page, as on a phone.
    readonly property alias depth: pages.depth
    readonly property alias busy: pages.busy
    readonly property Item currentItem: (pages.depth > 1 ? pages.currentItem : initialItem) as Item

    // The keys of the route pages, from the bottom; pages pushed by other
    // means sit above them.
    property var shownKeys: []

    function push(component, properties, operation) {
        return operation === undefined ? pages.push(component, properties || {})
                                       : pages.push(component, properties || {}, operation)
    }
    function pop(operation) {
        if (pages.depth <= 1)
            return null
        return operation === undefined ? pages.pop()
                                       : pages.pop(pages.get(pages.depth - 2, StackView.DontLoad), operation)
    }
    // Opens a page from the list: on top of it on a phone, in place of the
    // page beside it on a wide window.
    function show(component, properties) {
        if (pages.depth > 1)
            pages.pop(pages.get(0, StackView.DontLoad), StackView.Immediate)
        return pages.push(component, properties || {})
    }
    function get(index: int): Item {
        return index === 0 ? initialItem : pages.get(index, StackView.DontLoad)
    }

    function goBack() {
        if (depth <= 1)
            return
        if (pageFor && depth - 1 <= shownKeys.length)
            backRequested()
        else
            pop()
    }

    function followRoutes() {
        // Not before the first page is in place.
        if (!pageFor || pages.depth === 0)
            return
        const wanted = (routes || []).map(route => route.key)
        const shown = shownKeys.slice(0, pages.depth - 1)
        let keep = 0
        while (keep < wanted.length && keep < shown.length && shown[keep] === wanted[keep])
            keep++
        if (pages.depth > keep + 1)
            pages.pop(pages.get(keep, StackView.DontLoad), StackView.Immediate)
        for (let i = keep; i < wanted.length; ++i) {
            const page = pageFor(routes[i])
            pages.push(page.component, page.properties)
        }
        shownKeys = wanted
    }

    onRoutesChanged: followRoutes()
    Component.onCompleted: {
        placeList()
        followRoutes()
    }
    onInitialItemChanged: placeList()

    function placeList() {
        if (!initialItem)
            return
        initialItem.parent = listArea
        initialItem.anchors.fill = listArea
    }

    function takesWholeWidth(page: Item): bool {
        const history = page as HistoryView
        return history !== null && history.takesWholeWidth
    }

    // Pages and their forms never grow wider than is readable.
    function capWidth(page: Item) {
        const form = page as T.Page
        if (!form || form.StackView.index === 0 || navigation.takesWholeWidth(page))
            return
        form.leftPadding = Qt.binding(() => Theme.readableInset(form.width))
        form.rightPadding = Qt.binding(() => Theme.readableInset(form.width))
    }

    // The tab on screen takes the keys.
    focus: visible
    Keys.onEscapePressed: (event) => {
        event.accepted = depth > 1
        goBack()
    }
    Keys.onBackPressed: (event) => {
        event.accepted = depth > 1
        goBack()
    }
    Shortcut {
        sequence: "Alt+Left"
        enabled: navigation.visible && navigation.depth > 1
        onActivated: navigation.goBack()
    }

    // The list: under the pages on a phone, moving as a page below them
    // would, or the leading column.
    Item {
        id: listArea
        x: navigation.wide || !pages.busy ? 0 : placeholder.x
        width: navigation.wide ? Theme.listColumnWidth : navigation.width
        height: navigation.height
        opacity: navigation.wide || !pages.busy ? 1 : placeholder.opacity
        visible: navigation.listColumn || pages.depth === 1 || (pages.busy && !navigation.wholeWidthPage)
    }

    Rectangle {
        objectName: "columnSeparator"
        visible: navigation.listColumn
        x: Theme.listColumnWidth
        width: 1
        height: navigation.height
        color: Theme.separator
    }

    Icon {
        visible: navigation.wide && pages.depth === 1 && navigation.emptySymbol.length > 0
        anchors.centerIn: pages
        name: navigation.emptySymbol
        size: 96
        color: Theme.separator
    }

    // Stands for the list at the bottom of the stack, so the stack's own
    // transitions move the list on a phone.
    Item {
        id: placeholder
        objectName: "listPlaceholder"
        StackView.onActivated: navigation.listActivated()
    }

    StackView {
        id: pages
        objectName: "detailStack"
        x: navigation.listColumn ? Theme.listColumnWidth + 1 : 0
        width: navigation.width - x
        height: navigation.height
        visible: navigation.wide || depth > 1 || busy
        // The pages slide within their column.
        clip: navigation.listColumn
        focus: true
        initialItem: placeholder
        onCurrentItemChanged: {
            if (currentItem)
                navigation.capWidth(currentItem)
            // On a phone the keys follow the page on screen: the one opened,
            // or the list again.
            if (!navigation.wide && navigation.visible) {
                if (depth > 1)
                    pages.forceActiveFocus()
                else if (navigation.initialItem)
                    navigation.initialItem.forceActiveFocus()
            }
        }
    }

    // Swiping from the leading edge goes back, as on a phone.
    Item {
        objectName: "backSwipeArea"
        z: 1000
        x: pages.x
        width: 16
        height: navigation.height
        enabled: navigation.depth > 1
        DragHandler {
            id: swipe
            target: null
            yAxis.enabled: false
            property real travelled: 0
            onActiveTranslationChanged: if (active) travelled = activeTranslation.x
            onActiveChanged: {
                if (active)
                    travelled = 0
                else if (travelled > pages.width / 4)
                    navigation.goBack()
            }
        }
    }
}
