pragma Singleton
import QtQuick
import Quelbor.Kit

// The route feature's colour and the palette slot of a tone that the route
// controllers give ("success", "warning", "info", "danger", "textMuted", "brand").
QtObject {
    readonly property color route: AppPaletteContext.colors.route
    // The dark ink on the route's gradient tiles.
    readonly property color ink: AppPaletteContext.colors.onRoute

    function of(name) {
        const c = AppPaletteContext.colors;
        switch (name) {
        case "success":
            return c.success;
        case "warning":
            return c.warning;
        case "info":
            return c.info;
        case "danger":
            return c.danger;
        case "brand":
            return c.brand;
        case "textSecondary":
            return c.textSecondary;
        default:
            return c.textMuted;
        }
    }
}
