import QtQuick

// Shows one routed page (a map of the router: page, args, location, title),
// built again only when its location changes.
Loader {
    id: loader

    property var routePage: ({})
    property string shownLocation: ""

    function refresh() {
        const p = routePage || {};
        if (!p.page) {
            shownLocation = "";
            setSource("");
            return;
        }
        if (p.location === shownLocation && status !== Loader.Null)
            return;
        shownLocation = p.location;
        setSource("qrc:/qt/qml/Quelbor/App/" + p.page, p.args || {});
    }

    onRoutePageChanged: refresh()
    Component.onCompleted: refresh()
}
