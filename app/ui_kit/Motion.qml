pragma Singleton
import QtQuick
import Quelbor.Kit

// The kit's motion rule and named curves (for Easing.BezierSpline).
QtObject {
    // True when the system asks for less motion.
    readonly property bool stillness: MotionState.stillness
    // True while the application's window is minimised or hidden to the tray.
    readonly property bool unseen: MotionState.unseen

    // Zero under stillness or while the window is unseen, else the given
    // duration (ms). Bindings that call it follow a change of either.
    function of(ms) {
        return stillness || unseen ? 0 : ms;
    }

    readonly property var easeOut: [0, 0, 0.58, 1, 1, 1]
    readonly property var easeOutCubic: [0.215, 0.61, 0.355, 1, 1, 1]
    readonly property var easeInCubic: [0.55, 0.055, 0.675, 0.19, 1, 1]
    readonly property var easeOutQuart: [0.165, 0.84, 0.44, 1, 1, 1]
    // Material 3 emphasized: two cubic segments meeting at (0.166666, 0.4).
    readonly property var emphasized: [0.05, 0, 0.133333, 0.06, 0.166666, 0.4, 0.208333, 0.82, 0.25, 1, 1, 1]
    // Release of a press: overshoots past the end, then settles.
    readonly property var overshoot: [0.34, 1.24, 0.64, 1, 1, 1]
    readonly property var drillIn: [0.1, 0.9, 0.2, 1, 1, 1]

    // The same curve run backwards (for an animation played in reverse): every
    // point mirrored through (0.5, 0.5), in reverse order.
    function flipped(c) {
        const pts = [[0, 0]];
        for (let i = 0; i + 1 < c.length; i += 2)
            pts.push([c[i], c[i + 1]]);
        const out = [];
        for (let i = pts.length - 2; i >= 0; --i)
            out.push(1 - pts[i][0], 1 - pts[i][1]);
        return out;
    }
}
