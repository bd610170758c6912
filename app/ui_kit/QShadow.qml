import QtQuick
import Quelbor.Kit

// The painted shadow of a surface. Put it first in the surface's parent so it
// lies behind; it takes the parent's geometry and reaches out by its extent.
ShadowPainter {
    // Reaches past its surface on purpose: the layout check passes over it.
    readonly property bool decorative: true
    x: -extent
    y: -extent
    width: parent ? parent.width + 2 * extent : 0
    height: parent ? parent.height + 2 * extent : 0
    z: -1
}
