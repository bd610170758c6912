import QtQuick
import Quelbor.Kit

// The forward chevron of navigation rows; it follows the layout direction, so
// in a right-to-left layout it points left, towards the next page.
QGlyph {
    name: "chevron-right"
    size: 18
    color: AppPaletteContext.colors.textMuted
    mirror: LayoutMirroring.enabled || Application.layoutDirection === Qt.RightToLeft
}
