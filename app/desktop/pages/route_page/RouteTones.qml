pragma Singleton
import QtQuick
import Quelbor.Kit

// The colour of a tone name that the route page's model gives: "route" (the
// route colour passed in) or a palette slot; anything else is muted.
QtObject {
    function of(name, route, colors) {
        switch (name) {
        case "route":
            return route;
        case "warning":
            return colors.warning;
        case "danger":
            return colors.danger;
        case "info":
            return colors.info;
        case "success":
            return colors.success;
        default:
            return colors.textMuted;
        }
    }
}
