pragma Singleton
import QtQuick
import Quelbor.App
import Quelbor.Kit

// The palette slot of a tone name that the controllers give ("accent", "warning", ...).
QtObject {
    function of(name) {
        const c = AppPaletteContext.colors;
        switch (name) {
        case "accent":
            return c.accent;
        case "warning":
            return c.warning;
        case "success":
            return c.success;
        case "danger":
            return c.danger;
        case "info":
            return c.info;
        case "muted":
            return c.textMuted;
        case "secondary":
            return c.textSecondary;
        default:
            return c.text;
        }
    }
}
