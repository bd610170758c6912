import QtQuick
import QtQuick.Templates as T
import Quelbor.Kit

// A modal bottom sheet over the window: dimmed, rounded at the top, at most
// 560 wide, its content scrolling when tall. `dismissible` sheets close on a
// tap outside and on Esc.
T.Popup {
    id: root

    default property alias sheetContent: column.data
    property bool dismissible: true
    readonly property var colors: AppPaletteContext.colors

    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: dismissible ? (T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside) : T.Popup.NoAutoClose
    width: Math.min(560, parent ? parent.width : 560)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    height: Math.min(flick.contentHeight + topPadding + bottomPadding, parent ? parent.height - 48 : 600)
    padding: 16
    topPadding: 20
    bottomPadding: 24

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
        // Square bottom corners: the sheet rests on the window's edge; the
        // hairline goes on down the sides.
        Rectangle {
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
            y: 8
            width: 36
            height: 4
            radius: 2
            color: root.colors.border
            visible: root.dismissible
        }
    }

    contentItem: Flickable {
        id: flick
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: column
            width: flick.width
            spacing: 12
        }
    }
}
