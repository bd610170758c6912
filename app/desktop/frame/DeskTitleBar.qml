import QtQuick
import Quelbor.Kit
import Quelbor.Desk
import Quelbor.Features

// The window's own title bar, 44 px, laid out left to right: the connection
// chip, the brand and the window buttons, with the palette button centred. The
// empty area moves the window; a double click maximises or restores it.
//   inApp   shows the palette button and the chip (inside the branches only)
Item {
    id: root

    property bool inApp: false
    readonly property var colors: AppPaletteContext.colors
    readonly property color hoverFill: DeskTheme.look.fillHover

    implicitHeight: 44
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    // Windows moves, snaps and maximises the window from the caption area
    // itself; the controls in it stay the view's.
    function reportCaption() {
        const excluded = [buttons.mapToItem(null, 0, 0, buttons.width, buttons.height)];
        if (chipSwap.visible)
            excluded.push(chipSwap.mapToItem(null, 0, 0, chipSwap.width, chipSwap.height)); // qmllint disable type
        if (paletteButton.visible)
            excluded.push(paletteButton.mapToItem(null, 0, 0, paletteButton.width, paletteButton.height));
        DeskWindow.setCaptionArea(root.mapToItem(null, 0, 0, root.width, root.height), excluded);
    }
    onWidthChanged: Qt.callLater(reportCaption) // qmllint disable type
    onHeightChanged: Qt.callLater(reportCaption) // qmllint disable type
    onInAppChanged: Qt.callLater(reportCaption) // qmllint disable type
    Component.onCompleted: Qt.callLater(reportCaption) // qmllint disable type

    // Underneath: whatever nothing above takes moves the window. The move
    // starts once the pointer has travelled the platform's drag distance, so a
    // press alone leaves the window manager out and a double click arrives.
    MouseArea {
        id: dragArea
        objectName: "titleDragArea"
        property point pressedAt
        property bool moving: false
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        onPressed: function (mouse) {
            pressedAt = Qt.point(mouse.x, mouse.y);
            moving = false;
        }
        onPositionChanged: function (mouse) {
            if (moving || !pressed)
                return;
            if (Math.abs(mouse.x - pressedAt.x) >= Qt.styleHints.startDragDistance || Math.abs(mouse.y - pressedAt.y) >= Qt.styleHints.startDragDistance) {
                moving = true;
                DeskWindow.startMove();
            }
        }
        onReleased: moving = false
        onCanceled: moving = false
        onDoubleClicked: DeskWindow.toggleMaximized()
    }

    // Placed left to right; its own content reads right to left. A new text
    // cross-fades (250 ms): the old pill fades out while the new fades in.
    Item {
        id: chipSwap
        readonly property string current: DeskShell.chipText
        property bool firstFront: true
        property string firstText: current
        property string secondText: ""
        onCurrentChanged: {
            if (firstFront)
                secondText = current;
            else
                firstText = current;
            firstFront = !firstFront;
        }
        onWidthChanged: Qt.callLater(root.reportCaption) // qmllint disable type
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: chip.implicitWidth
        height: chip.implicitHeight
        visible: root.inApp
        ChipFace {
            id: firstFace
            objectName: front ? "connectionChip" : "connectionChipLeaving"
            front: chipSwap.firstFront
            label: chipSwap.firstText
        }
        ChipFace {
            id: secondFace
            objectName: front ? "connectionChip" : "connectionChipLeaving"
            front: !chipSwap.firstFront
            label: chipSwap.secondText
        }
        // The box takes the size of the pill in front.
        readonly property Item chip: firstFront ? firstFace : secondFace
        // Takes the pointer so a drag on the chip does not move the window.
        MouseArea {
            anchors.fill: parent
        }
    }
    component ChipFace: DeskPill {
        // qmllint disable unqualified
        property bool front: false
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        visible: root.inApp && opacity > 0
        opacity: front ? 1 : 0
        Behavior on opacity  {
            NumberAnimation {
                duration: Motion.of(250)
            }
        }
        color: root.colors.tone(DeskShell.stateTone)
        pulse: DeskShell.busy || DeskShell.connected
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        // qmllint enable unqualified
    }

    Row {
        id: brand
        anchors.right: buttons.left
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        // The word stands to the right of the mark.
        BrandMark {
            size: 24
            anchors.verticalCenter: parent.verticalCenter
        }
        QText {
            anchors.verticalCenter: parent.verticalCenter
            text: "Quelbor"
            textStyle: AppTheme.text.titleSmall.withSize(14).withWeight(600).withLetterSpacing(0.2).withColor(root.colors.text)
        }
    }

    Row {
        id: buttons
        anchors.right: parent.right
        anchors.top: parent.top
        Repeater {
            model: [{
                    "name": "minimize",
                    "glyph": "remove",
                    "size": 16
                }, {
                    "name": "maximize",
                    "glyph": "",
                    "size": 15
                }, {
                    "name": "close",
                    "glyph": "close",
                    "size": 16
                }]
            Hover {
                // qmllint disable unqualified
                id: caption
                required property var modelData
                readonly property bool closeStyle: modelData.name === "close"
                objectName: "caption-" + modelData.name
                width: 46
                height: 44
                tap: function () {
                    if (modelData.name === "minimize")
                        DeskWindow.minimize();
                    else if (modelData.name === "maximize")
                        DeskWindow.toggleMaximized();
                    else
                        DeskWindow.close();
                }
                Rectangle {
                    anchors.fill: parent
                    color: !caption.hovered ? "transparent" : caption.closeStyle ? (caption.pressed ? DeskTheme.look.closeFillPressed : DeskTheme.look.closeFill) : root.hoverFill
                    Behavior on color  {
                        ColorAnimation {
                            duration: Motion.of(120)
                        }
                    }
                }
                QGlyph {
                    anchors.centerIn: parent
                    name: caption.modelData.name !== "maximize" ? caption.modelData.glyph : DeskWindow.maximized ? "filter_none" : "crop_square"
                    size: caption.modelData.name !== "maximize" ? caption.modelData.size : DeskWindow.maximized ? 13 : 15
                    color: caption.closeStyle && caption.hovered ? "white" : root.colors.textSecondary
                }
                // qmllint enable unqualified
            }
        }
    }

    PaletteButton {
        id: paletteButton
        objectName: "paletteButton"
        onVisibleChanged: Qt.callLater(root.reportCaption) // qmllint disable type
        // Below 720 px (the compact layout) it would cover the chip; Ctrl+K still opens the palette.
        visible: root.inApp && root.width >= 720
        anchors.centerIn: parent
        LayoutMirroring.enabled: true
        onTapped: DeskShell.openPalette()
    }
}
