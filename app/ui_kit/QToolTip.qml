import QtQuick
import QtQuick.Templates as T
import Quelbor.Kit

// The kit's tooltip: after the pointer rested 600 ms, centred under its
// parent and kept 8 px inside the window; small text in a raised box with a
// hairline. Set `parent`, `text` and `visible`.
T.ToolTip {
    id: root

    delay: 600
    padding: 8
    // Kept inside the window.
    margins: 8
    // The templates give a tooltip no size of its own: without these it is a
    // box of nothing, its text spilling out of it past the window's edge.
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, implicitContentHeight + topPadding + bottomPadding)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height + 4 : 0

    contentItem: QText {
        text: root.text
        textStyle: AppTheme.text.bodySmall.withColor(AppPaletteContext.colors.text)
    }
    background: Rectangle {
        radius: 8
        color: AppPaletteContext.colors.surfaceRaised
        border.width: 1
        border.color: AppPaletteContext.colors.border
    }
}
