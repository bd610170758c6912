import QtQuick
import Quelbor.Kit

// The muted chevron of a tappable home card, pointing to the reading end.
QGlyph {
    name: "chevron-left"
    size: 18
    width: 18
    height: 18
    color: AppPaletteContext.colors.textMuted
}
