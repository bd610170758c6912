pragma Singleton
import QtQuick
import Quelbor.Kit

// The colour of a tone name that DeskHome gives: a palette slot, or "route"
// (the route colour of the palette), "routeFixed" (the route cyan on either
// palette) or "brand" (the brand green). Callers pass their palette so the
// binding follows a theme change.
QtObject {
    function of(name, colors) {
        switch (name) {
        case "route":
            return colors.route;
        case "routeFixed":
            return colors.routeBright;
        case "brand":
            return colors.brand;
        case "":
            return colors.textMuted;
        default:
            return colors[name] !== undefined ? colors[name] : colors.text;
        }
    }
}
