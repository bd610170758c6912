import QtQuick
import QtQuick.Templates as T
import Quelbor.Kit
import Quelbor.Desk

// The desktop tooltip: shown after the pointer rested 450 ms; a small box with
// a hairline and the resting shadow, 12 px text. Set `text` and `visible`.
T.ToolTip {
    id: root

    readonly property var colors: AppPaletteContext.colors
    delay: DeskTheme.look.tooltipDelay
    leftPadding: 10
    rightPadding: 10
    topPadding: 6
    bottomPadding: 6
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, implicitContentHeight + topPadding + bottomPadding)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height + 6 : 0
    // Kept inside the window.
    margins: 8

    contentItem: QText {
        text: root.text
        textStyle: AppTheme.text.bodySmall.withSize(12).withHeight(1.4).withColor(root.colors.text)
    }
    background: Rectangle {
        radius: 6
        color: DeskTheme.look.tooltipFill
        border.width: 1
        border.color: root.colors.border
        QShadow {
            cornerRadius: 6
            shadows: Shadows.resting(AppTheme.isDark)
        }
    }
}
