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
    property real progress: 0
    readonly property bool pulsing: ripple.running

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

    NumberAnimation {
        id: ripple
        target: root
        property: "progress"
        from: 0
        to: 1
        duration: 1600
        loops: Animation.Infinite
        running: root.pulse && !Motion.stillness && root.Seen.seen
        onRunningChanged: if (!running)
            root.progress = 0
    }
}
