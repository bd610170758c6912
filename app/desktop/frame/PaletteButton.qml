import QtQuick
import Quelbor.Kit
import Quelbor.Desk
import Quelbor.Features

// The title bar's search box that opens the command palette.
//   signal tapped
Hover {
    id: root

    signal tapped
    readonly property var colors: AppPaletteContext.colors
    readonly property bool dark: AppTheme.isDark

    width: 380
    height: 32
    cursor: Qt.IBeamCursor
    tap: function () {
        root.tapped();
    }

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: root.hovered ? DeskTheme.look.fillHover : DeskTheme.look.fill
        border.width: 1
        border.color: root.hovered ? AppTheme.alpha(root.colors.textMuted, 0.4) : root.colors.border
        Behavior on color  {
            ColorAnimation {
                duration: Motion.of(150)
            }
        }
    }
    QGlyph {
        id: icon
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        name: "search"
        size: 17
        color: root.colors.textMuted
    }
    QText {
        anchors.left: icon.right
        anchors.leftMargin: 8
        anchors.right: caps.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: DeskShell.texts.paletteSearch
        elide: Text.ElideRight
        textStyle: AppTheme.text.bodySmall.withSize(13).withColor(root.colors.textMuted)
    }
    KeyCaps {
        id: caps
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        label: "Ctrl K"
    }
}
