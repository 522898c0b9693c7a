import QtQuick
import QtQuick.Controls.Material

// The navigation stack of a tab. Pages come either from `routes` (a list the
// view-model owns, each entry a map with a `key` that tells routes apart) or
// from push and pop alone. Every way back — a page's back button, Escape or
// the system back key, a swipe from the leading edge — goes through goBack():
// a route page is left by asking the owner to drop its route
// (backRequested), any other page is popped here.
StackView {
    id: stack

    // The routes above the first page; the stack shows exactly these, one
    // page each, keeping the pages of the common beginning.
    property var routes: []
    // Gives the page of a route: { component, properties }.
    property var pageFor: null
    signal backRequested()

    // The keys of the route pages, from the bottom; pages pushed by other
    // means sit above them.
    property var shownKeys: []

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
        if (!pageFor || depth === 0)
            return
        const wanted = (routes || []).map(route => route.key)
        const shown = shownKeys.slice(0, depth - 1)
        let keep = 0
        while (keep < wanted.length && keep < shown.length && shown[keep] === wanted[keep])
            keep++
        if (depth > keep + 1)
            pop(get(keep, StackView.DontLoad), StackView.Immediate)
        for (let i = keep; i < wanted.length; ++i) {
            const page = pageFor(routes[i])
            push(page.component, page.properties)
        }
        shownKeys = wanted
    }

    onRoutesChanged: followRoutes()
    Component.onCompleted: followRoutes()

    // The stack of the tab on screen takes the keys.
    focus: visible
    Keys.onEscapePressed: (event) => {
        event.accepted = depth > 1
        goBack()
    }
    Keys.onBackPressed: (event) => {
        event.accepted = depth > 1
        goBack()
    }

    // Swiping from the leading edge goes back, as on a phone.
    Item {
        objectName: "backSwipeArea"
        z: 1000
        width: 16
        height: stack.height
        enabled: stack.depth > 1
        DragHandler {
            id: swipe
            target: null
            yAxis.enabled: false
            property real travelled: 0
            onActiveTranslationChanged: if (active) travelled = activeTranslation.x
            onActiveChanged: {
                if (active)
                    travelled = 0
                else if (travelled > stack.width / 4)
                    stack.goBack()
            }
        }
    }
}
