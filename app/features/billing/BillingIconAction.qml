import QtQuick
import QtQuick.Templates as T
import Quelbor.Kit
import Quelbor.Features

// An app-bar icon button with a tooltip.
QPressable {
    id: root
    property string icon: ""
    property string tooltip: ""
    implicitWidth: 40
    implicitHeight: 40
    semanticLabel: tooltip
    BillingGlyph {
        anchors.centerIn: parent
        name: root.icon
        size: 22
        color: AppPaletteContext.colors.textSecondary
    }
    HoverHandler { id: hover }
    T.ToolTip {
        visible: hover.hovered && root.tooltip !== ""
        text: root.tooltip
        delay: 500
        contentItem: QText { text: root.tooltip; textStyle: AppTheme.text.bodySmall }
        background: Rectangle { color: AppPaletteContext.colors.surfaceRaised; radius: 8; border.color: AppPaletteContext.colors.border }
    }
}
