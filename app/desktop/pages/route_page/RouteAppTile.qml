import QtQuick
import Quelbor.Kit
import Quelbor.Desk
import Quelbor.Features

// One application of the panel's grid: its icon (or initial), name, tag and
// check. The row of the model changes in place, so the tile lives as long as
// its application is listed and enters once. Click, Space or Enter chooses it
// or takes it out.
Item {
    id: tile

    required property var entry
    required property RoutePageModel rp
    readonly property color route: AppPaletteContext.colors.route
    readonly property var colors: AppPaletteContext.colors
    readonly property bool dark: AppTheme.isDark
    readonly property bool chosen: entry.chosen
    property real rise: 10

    function flip() {
        tile.rp.toggleApp(tile.entry.key);
    }

    objectName: "routeAppTile"
    implicitHeight: 64
    opacity: 0
    // The tile clips to its box and moves (rises, lifts under the pointer,
    // gives under a press) as a whole, so nothing of it ever shows outside
    // the box. The clip lets a press or a hover elsewhere pass this tile by
    // without a look at each of its items: the pointer's way through 300
    // tiles was most of a click.
    clip: true
    scale: tilePress.pressed && tileHover.hovered ? 0.97 : 1
    transform: Translate {
        y: tile.rise - (tileHover.hovered && !Motion.stillness ? 2 : 0)
        Behavior on y  {
            NumberAnimation {
                duration: Motion.of(220)
                easing.type: Easing.OutCubic
            }
        }
    }
    Behavior on scale  {
        NumberAnimation {
            duration: Motion.of(120)
        }
    }
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: entry.label
    Accessible.checkable: true
    Accessible.checked: chosen
    Accessible.focusable: true
    Accessible.onPressAction: flip()
    Accessible.onToggleAction: flip()
    Keys.onSpacePressed: event => {
        event.accepted = !event.isAutoRepeat;
        if (event.accepted)
            flip();
    }
    Keys.onReturnPressed: event => {
        event.accepted = !event.isAutoRepeat;
        if (event.accepted)
            flip();
    }

    Component.onCompleted: {
        if (Motion.stillness) {
            opacity = 1;
            rise = 0;
        } else
            entrance.start();
    }
    SequentialAnimation {
        id: entrance
        PauseAnimation {
            duration: tile.entry.delay
        }
        ParallelAnimation {
            NumberAnimation {
                target: tile
                property: "opacity"
                to: 1
                duration: 360
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.easeOutCubic
            }
            NumberAnimation {
                target: tile
                property: "rise"
                to: 0
                duration: 360
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.easeOutCubic
            }
        }
    }

    Rectangle {
        id: face
        width: parent.width
        height: parent.height
        radius: 14
        color: tile.chosen ? AppTheme.alpha(tile.route, tile.dark ? 0.12 : 0.10) : tileHover.hovered ? DeskTheme.look.fillHover : DeskTheme.look.fill
        border.width: tile.activeFocus ? 2 : 1
        border.color: tile.activeFocus ? tile.route : tile.chosen ? AppTheme.alpha(tile.route, 0.65) : tileHover.hovered ? AppTheme.alpha(tile.colors.textMuted, 0.5) : tile.colors.border
        Behavior on color  {
            ColorAnimation {
                duration: Motion.of(220)
                easing.type: Easing.OutCubic
            }
        }
        Behavior on border.color  {
            ColorAnimation {
                duration: Motion.of(220)
            }
        }

        // The initial's box; an icon, once read, takes its place.
        Rectangle {
            id: iconBox
            width: 36
            height: 36
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            radius: 9
            color: DeskTheme.look.fill
            border.width: 1
            border.color: tile.colors.border
            opacity: appIcon.status === Image.Ready ? 0 : 1
            Behavior on opacity  {
                NumberAnimation {
                    duration: Motion.of(300)
                }
            }
            QText {
                anchors.centerIn: parent
                text: tile.entry.initial
                textFormat: Text.PlainText
                textStyle: AppTheme.text.titleSmall.withSize(15).withWeight(700).withColor(tile.colors.textSecondary)
            }
        }
        Image {
            id: appIcon
            anchors.fill: iconBox
            source: tile.entry.icon
            visible: source !== ""
            fillMode: Image.PreserveAspectFit
            smooth: true
            opacity: status === Image.Ready ? 1 : 0
            Behavior on opacity  {
                NumberAnimation {
                    duration: Motion.of(300)
                }
            }
        }
        Column {
            anchors.left: iconBox.right
            anchors.leftMargin: 10
            anchors.right: check.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            QText {
                width: parent.width
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                text: tile.entry.name
                LayoutMirroring.enabled: false
                horizontalAlignment: tile.entry.latin ? Text.AlignLeft : Text.AlignRight
                textStyle: AppTheme.text.titleSmall.withSize(13).withWeight(600).withHeight(1.35).withColor(tile.colors.text)
            }
            Row {
                anchors.left: parent.left
                visible: tile.entry.tag !== ""
                spacing: 4
                QGlyph {
                    visible: tile.entry.tag === "supported"
                    width: 12
                    height: 12
                    anchors.verticalCenter: parent.verticalCenter
                    name: "verified"
                    color: tile.route
                }
                QText {
                    text: tile.entry.tag === "supported" ? tile.rp.texts.supportedTag : tile.rp.texts.gameTag
                    textStyle: AppTheme.text.bodySmall.withSize(11).withWeight(600).withHeight(1.3).withColor(tile.entry.tag === "supported" ? tile.route : tile.colors.textMuted)
                }
            }
        }
        Rectangle {
            id: check
            width: 22
            height: 22
            radius: 11
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            color: tile.chosen ? tile.route : "transparent"
            border.width: tile.chosen ? 0 : 1.6
            border.color: AppTheme.alpha(tile.colors.textMuted, 0.6)
            Behavior on color  {
                ColorAnimation {
                    duration: Motion.of(220)
                }
            }
            QGlyph {
                objectName: "routeTileCheck"
                anchors.centerIn: parent
                name: "check"
                size: 14
                width: 14
                height: 14
                color: "white"
                scale: tile.chosen ? 1 : 0
                // Going, the ease passes a little below nothing; drawn there (a
                // painted glyph mirrored to about a pixel) the software renderer
                // crashes, so the glyph is not drawn below nothing.
                visible: scale > 0
                Behavior on scale  {
                    NumberAnimation {
                        duration: Motion.of(320)
                        easing.type: Easing.OutBack
                    }
                }
            }
        }
        // The pointer's handlers sit on the face itself (no items of their
        // own: 300 tiles' worth of items is what each frame walks).
        HoverHandler {
            id: tileHover
            cursorShape: Qt.PointingHandCursor
        }
        TapHandler {
            id: tilePress
            gesturePolicy: TapHandler.WithinBounds
            onTapped: tile.flip()
        }
    }
}
