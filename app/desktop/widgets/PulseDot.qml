import QtQuick
import Quelbor.Kit

// A status dot; with `pulse` a halo swells from it and fades, every 1600 ms.
// Under stillness the halo rests at the dot's own size.
//   color, pulse, size (diameter of the dot; the square is 2.4 × size)
Item {
    id: root

    property color color: AppPaletteContext.colors.accent
    property bool pulse: false
    property real size: 7
    readonly property real progress: ripple.progress
    readonly property bool pulsing: ripple.moving

    implicitWidth: 2.4 * size
    implicitHeight: 2.4 * size

    Rectangle {
        objectName: "halo"
        visible: root.pulse
        anchors.centerIn: parent
        // Drawn once at its largest and scaled: the swell repaints nothing.
        width: 2.4 * root.size
        height: width
        radius: width / 2
        color: root.color
        scale: (1 + 1.4 * root.progress) / 2.4
        opacity: (1 - root.progress) * 0.45
    }
    Rectangle {
        anchors.centerIn: parent
        width: root.size
        height: width
        radius: width / 2
        color: root.color
    }

    // On the window's step clock (app/ui_kit/step_clock.h), 15 steps a
    // second: a step widens the halo by about a fifth of a pixel.
    StepMotion {
        id: ripple
        running: root.pulse
        period: 1600
        step: 66
    }
}
