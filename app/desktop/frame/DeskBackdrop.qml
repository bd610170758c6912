import QtQuick
import Quelbor.Kit
import Quelbor.Features

// Behind every screen: a base colour with three soft lights that drift slowly;
// their colours tell the connection's mood. The drift stands still while the
// application is not active and under reduced motion.
//   mood   the DeskMood index (idle, busy, protected, routed, failed)
Item {
    id: root

    property int mood: 0
    readonly property bool dark: AppTheme.isDark
    readonly property var target: DeskShell.moodLights(mood, dark)
    readonly property bool drifting: !Motion.stillness && Qt.application.state === Qt.ApplicationActive
    property real drift: 0
    readonly property double started: Date.now()

    property color base: target[0]
    property color light1: target[1]
    property color light2: target[2]
    property color light3: target[3]
    Behavior on base { ColorAnimation { duration: Motion.of(1400); easing.type: Easing.InOutCubic } }
    Behavior on light1 { ColorAnimation { duration: Motion.of(1400); easing.type: Easing.InOutCubic } }
    Behavior on light2 { ColorAnimation { duration: Motion.of(1400); easing.type: Easing.InOutCubic } }
    Behavior on light3 { ColorAnimation { duration: Motion.of(1400); easing.type: Easing.InOutCubic } }

    Timer {
        interval: 50
        repeat: true
        running: root.drifting && root.visible
        // Counts from the backdrop's creation, so a pause resumes in place.
        onTriggered: root.drift = (Date.now() - root.started) / 1000
    }

    Canvas {
        id: canvas
        anchors.fill: parent
        renderStrategy: Canvas.Cooperative
        readonly property var inputs: [root.base, root.light1, root.light2, root.light3, root.drift, width, height]
        onInputsChanged: requestPaint()

        function light(ctx, c, x, y, r) {
            const g = ctx.createRadialGradient(x, y, 0, x, y, r)
            g.addColorStop(0, c)
            g.addColorStop(1, Qt.rgba(c.r, c.g, c.b, 0))
            ctx.fillStyle = g
            ctx.beginPath()
            ctx.arc(x, y, r, 0, 2 * Math.PI)
            ctx.fill()
        }

        onPaint: {
            const ctx = getContext("2d")
            const w = width, h = height, s = Math.max(w, h), b = 2 * Math.PI * root.drift
            ctx.reset()
            ctx.fillStyle = root.base
            ctx.fillRect(0, 0, w, h)
            light(ctx, root.light1, (0.8 + 0.12 * Math.sin(b / 47)) * w, (0.1 + 0.1 * Math.cos(b / 53)) * h, 0.62 * s)
            light(ctx, root.light2, (0.18 + 0.12 * Math.cos(b / 61)) * w, (0.85 + 0.08 * Math.sin(b / 41)) * h, 0.55 * s)
            light(ctx, root.light3, (0.45 + 0.2 * Math.sin(b / 73)) * w, (0.45 + 0.15 * Math.cos(b / 67)) * h, 0.45 * s)
            const r = 0.95 * Math.min(w, h)
            const v = ctx.createRadialGradient(w / 2, h / 2, 0, w / 2, h / 2, r)
            v.addColorStop(0.55, Qt.rgba(root.base.r, root.base.g, root.base.b, 0))
            v.addColorStop(1, Qt.rgba(root.base.r, root.base.g, root.base.b, 0.55))
            ctx.fillStyle = v
            ctx.fillRect(0, 0, w, h)
        }
    }
}
