import QtQuick
import QtQuick.Templates as T
import Quelbor.Kit
import Quelbor.Desk

// One entry of a DeskMenu: its text, the hover fill under the pointer.
T.MenuItem {
    id: root

    readonly property var colors: AppPaletteContext.colors
    leftPadding: 12
    rightPadding: 12
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: 34
    contentItem: QText {
        text: root.text
        verticalAlignment: Text.AlignVCenter
        textStyle: AppTheme.text.bodyMedium.withSize(13).withColor(root.enabled ? root.colors.text : root.colors.textMuted)
    }
    background: Rectangle {
        radius: 6
        color: root.highlighted || root.hovered ? DeskTheme.look.fillHover : "transparent"
    }
}
