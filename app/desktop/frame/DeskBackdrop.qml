import QtQuick
import Quelbor.Kit
import Quelbor.Desk
import Quelbor.Features

// Behind every screen: a base colour with three soft lights that drift slowly;
// their colours tell the connection's mood. The drift stands still while the
// application is not active and under reduced motion.
//   mood   the DeskMood index (idle, busy, protected, routed, failed)
// Each light is a small texture painted once per colour and moved and scaled
// by the scene graph, so the drift repaints nothing.
Item {
    id: root

    // The lights reach past the window on purpose.
    readonly property bool decorative: true
    property int mood: 0
    readonly property bool dark: AppTheme.isDark
    readonly property var target: DeskShell.moodLights(mood, dark)
    readonly property bool drifting: !Motion.stillness && Qt.application.state === Qt.ApplicationActive
    property real drift: 0
    readonly property double started: Date.now()
    readonly property real span: Math.max(width, height)
    readonly property real turn: 2 * Math.PI * drift

    property color base: target[0]
    property color light1: target[1]
    property color light2: target[2]
    property color light3: target[3]
    Behavior on base  {
        ColorAnimation {
            duration: Motion.of(1400)
            easing.type: Easing.InOutCubic
        }
    }
    Behavior on light1  {
        ColorAnimation {
            duration: Motion.of(1400)
            easing.type: Easing.InOutCubic
        }
    }
    Behavior on light2  {
        ColorAnimation {
            duration: Motion.of(1400)
            easing.type: Easing.InOutCubic
        }
    }
    Behavior on light3  {
        ColorAnimation {
            duration: Motion.of(1400)
            easing.type: Easing.InOutCubic
        }
    }

    Timer {
        interval: 50
        repeat: true
        running: root.drifting && root.Seen.seen
        // Counts from the backdrop's creation, so a pause resumes in place.
        onTriggered: root.drift = (Date.now() - root.started) / 1000
    }

    // A light of `reach` around (cx, cy), fading from its colour to nothing.
    component Light: GlowLayer {
        id: light
        property real cx
        property real cy
        property real reach
        property color tint
        centre: tint
        edge: Qt.rgba(tint.r, tint.g, tint.b, 0)
        x: cx - reach
        y: cy - reach
        transform: Scale {
            xScale: 2 * light.reach / light.resolution
            yScale: 2 * light.reach / light.resolution
        }
    }

    Rectangle {
        anchors.fill: parent
        color: root.base
    }
    Light {
        tint: root.light1
        cx: (0.8 + 0.12 * Math.sin(root.turn / 47)) * root.width
        cy: (0.1 + 0.1 * Math.cos(root.turn / 53)) * root.height
        reach: 0.62 * root.span
    }
    Light {
        tint: root.light2
        cx: (0.18 + 0.12 * Math.cos(root.turn / 61)) * root.width
        cy: (0.85 + 0.08 * Math.sin(root.turn / 41)) * root.height
        reach: 0.55 * root.span
    }
    Light {
        tint: root.light3
        cx: (0.45 + 0.2 * Math.sin(root.turn / 73)) * root.width
        cy: (0.45 + 0.15 * Math.cos(root.turn / 67)) * root.height
        reach: 0.45 * root.span
    }
    // The vignette: the base colour gathering towards the edges.
    GlowLayer {
        id: vignette
        visible: root.width > 0 && root.height > 0
        area: Qt.size(root.width, root.height)
        radius: 0.95 * Math.min(root.width, root.height)
        from: 0.55
        centre: Qt.rgba(root.base.r, root.base.g, root.base.b, 0)
        edge: Qt.rgba(root.base.r, root.base.g, root.base.b, 0.55)
        transform: Scale {
            xScale: root.width / vignette.resolution
            yScale: root.height / vignette.resolution
        }
    }
}
