import QtQuick
import QtQuick.Templates as T
import Quelbor.App
import Quelbor.Kit

// A modal sheet from the bottom edge with a drag handle, at most 80% of the window's height.
T.Popup {
    id: root
    default property alias sheetContent: body.data
    readonly property var colors: AppPaletteContext.colors

    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    width: parent ? Math.min(560, parent.width) : 560
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    height: Math.min(body.implicitHeight + 40, parent ? parent.height * 0.8 : 600)
    padding: 0

    enter: Transition {
        NumberAnimation {
            property: "opacity"
            from: 0
            to: 1
            duration: Motion.of(160)
        }
    }
    exit: Transition {
        NumberAnimation {
            property: "opacity"
            from: 1
            to: 0
            duration: Motion.of(120)
        }
    }
    T.Overlay.modal: Rectangle {
        color: AppPaletteContext.colors.scrim
    }

    // Opaque: the theme's solid colour for floating surfaces (the desktop
    // palette's surface is translucent); top corners rounded 24, bottom square.
    background: Rectangle {
        objectName: "sheetSurface"
        color: AppTheme.current.canvas
        radius: 24
        border.width: 1
        border.color: root.colors.border
        Rectangle {
            // squares the bottom corners, keeping the hairline on the sides
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
            Rectangle {
                width: 1
                height: parent.height
                color: root.colors.border
            }
            Rectangle {
                anchors.right: parent.right
                width: 1
                height: parent.height
                color: root.colors.border
            }
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
            width: 36
            height: 4
            radius: 2
            color: AppTheme.alpha(root.colors.textMuted, 0.5)
        }
    }
    contentItem: Flickable {
        clip: true
        contentWidth: width
        contentHeight: body.implicitHeight + 40
        Column {
            id: body
            x: 20
            y: 28
            width: parent.width - 40
            spacing: 8
        }
    }
}
