pragma Singleton
import QtQuick
import Quelbor.Kit

// The colour of a tone name that DeskHome gives: a palette slot, or "route"
// (the route colour of the theme), "routeFixed" (the route cyan on either
// theme) or "brand" (the brand green). Callers pass their palette so the
// binding follows a theme change.
QtObject {
    readonly property color brand: "#53FC18"
    readonly property color routeFixed: "#22D3EE"

    function route(dark) {
        return dark ? routeFixed : "#0E7490";
    }

    function of(name, colors, dark) {
        switch (name) {
        case "route":
            return route(dark);
        case "routeFixed":
            return routeFixed;
        case "brand":
            return brand;
        case "":
            return colors.textMuted;
        default:
            return colors[name] !== undefined ? colors[name] : colors.text;
        }
    }
}
