import QtQuick
import QtQuick.Templates as T
import Quelbor.Kit

// A modal sheet from the bottom edge of the window: dimmed behind, at most
// 560 wide and `maxHeight` tall, on the solid floating surface with its top
// corners rounded (`cornerRadius`) and the bottom ones square (the sheet rests
// on the window's edge; `squareBottom: false` rounds them too), a drag handle
// at the top. Its content is a column that scrolls when tall, inset by the
// `content*Margin`s inside the popup's padding. A `dismissible` sheet closes
// on Esc and on a press outside; one that is not shows no handle.
// Properties: dismissible, cornerRadius, squareBottom, surfaceColor,
// handleVisible, handleTop, handleColor, maxHeight, contentSpacing,
// contentTopMargin, contentSideMargin, contentBottomMargin, boundsBehavior.
T.Popup {
    id: root

    default property alias sheetContent: column.data
    property bool dismissible: true
    // Opaque: the theme's solid colour for floating surfaces (the desktop
    // palette's surface is translucent).
    property color surfaceColor: AppTheme.current.canvas
    property real cornerRadius: 24
    property bool squareBottom: true
    property bool handleVisible: dismissible
    property real handleTop: 10
    property color handleColor: AppTheme.alpha(colors.textMuted, 0.5)
    property real maxHeight: parent ? parent.height * 0.8 : 600
    property real contentSpacing: 8
    property real contentTopMargin: 28
    property real contentSideMargin: 20
    property real contentBottomMargin: 12
    property alias boundsBehavior: flick.boundsBehavior
    readonly property var colors: AppPaletteContext.colors
    readonly property QPopupTransitions _fades: QPopupTransitions {
    }

    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: dismissible ? (T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside) : T.Popup.NoAutoClose
    width: Math.min(560, parent ? parent.width : 560)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    height: Math.min(flick.contentHeight + topPadding + bottomPadding, maxHeight)
    padding: 0

    enter: _fades.enter
    exit: _fades.exit

    T.Overlay.modal: Rectangle {
        color: AppPaletteContext.colors.scrim
    }

    background: Rectangle {
        objectName: "sheetSurface"
        color: root.surfaceColor
        radius: root.cornerRadius
        border.width: 1
        border.color: root.colors.border
        // Squares the bottom corners, keeping the hairline on the sides.
        Rectangle {
            visible: root.squareBottom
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
            y: root.handleTop
            width: 36
            height: 4
            radius: 2
            color: root.handleColor
            visible: root.handleVisible
        }
    }

    contentItem: Flickable {
        id: flick
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + root.contentTopMargin + root.contentBottomMargin
        Column {
            id: column
            x: root.contentSideMargin
            y: root.contentTopMargin
            width: flick.width - 2 * root.contentSideMargin
            spacing: root.contentSpacing
        }
    }
}
