import QtQuick
import Quelbor.Kit

// A single-column form page: content centred, at most 480 wide, always
// scrollable; an optional footer button in a bar that stays above the
// on-screen keyboard. A tap that no control takes removes the keyboard focus.
FocusScope {
    id: root

    default property alias content: column.data
    property Item footer: null

    readonly property var colors: AppPaletteContext.colors
    readonly property real keyboardHeight: InputMethod.visible ? InputMethod.keyboardRectangle.height : 0
    // In the desktop shell the layout says what a page paints behind itself.
    readonly property var pageLayout: QPageLayout.maybeOf
    readonly property color pageFill: pageLayout ? pageLayout.pageBackground : colors.background

    Rectangle {
        objectName: "pageBackground"
        anchors.fill: parent
        color: root.pageFill
        visible: color.a > 0
    }

    // Takes the focus from a field when the user taps beside the controls.
    Item {
        id: focusSink
        objectName: "focusSink"
        activeFocusOnTab: false
    }
    function dropFocus() {
        focusSink.forceActiveFocus();
    }

    // Below everything: takes the taps the controls leave.
    MouseArea {
        anchors.fill: parent
        onPressed: mouse => {
            root.dropFocus();
            mouse.accepted = false;
        }
    }

    Flickable {
        id: flick
        objectName: "pageScroll"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        // The content keeps its size when the keyboard opens.
        anchors.bottom: footerBar.visible ? footerBar.top : parent.bottom
        anchors.bottomMargin: footerBar.visible ? -footerBar.lift : 0
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 24)
        boundsBehavior: Flickable.DragOverBounds
        flickableDirection: Flickable.VerticalFlick
        clip: true

        MouseArea {
            width: flick.contentWidth
            height: flick.contentHeight
            onPressed: mouse => {
                root.dropFocus();
                mouse.accepted = false;
            }
        }
        Column {
            id: column
            width: Math.min(480, flick.width - 32)
            x: (flick.width - width) / 2
            y: Math.max(12, (flick.contentHeight - implicitHeight) / 2)
            spacing: 0
        }
    }

    Rectangle {
        id: footerBar
        objectName: "pageFooter"
        visible: root.footer !== null
        property real lift: root.keyboardHeight
        Behavior on lift  {
            NumberAnimation {
                duration: Motion.of(200)
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.easeOutCubic
            }
        }
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: lift
        height: visible ? footerSlot.height + 24 : 0
        color: root.colors.background
        Rectangle {
            anchors.top: parent.top
            width: parent.width
            height: 1
            color: root.colors.border
        }
        Item {
            id: footerSlot
            width: Math.min(480, parent.width - 32)
            x: (parent.width - width) / 2
            y: 12
            height: root.footer ? root.footer.implicitHeight : 0
        }
    }
    onFooterChanged: if (footer) {
        footer.parent = footerSlot;
        footer.width = Qt.binding(() => footerSlot.width);
    }
}
