import QtQuick
import Quelbor.Kit
import Quelbor.Desk
import Quelbor.Features

// Behind every screen: a base colour with three soft lights that drift slowly;
// their colours tell the connection's mood. The drift stands still while the
// application is not active and under reduced motion.
//   mood   the DeskMood index (idle, busy, protected, routed, failed)
Item {
    id: root

    // Behind everything, as decoration.
    readonly property bool decorative: true
    property int mood: 0
    readonly property bool dark: AppTheme.isDark
    readonly property var target: DeskShell.moodLights(mood, dark)
    readonly property bool drifting: !Motion.stillness && Qt.application.state === Qt.ApplicationActive // qmllint disable type
    property real drift: 0
    readonly property double started: Date.now()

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

    // While the window's step clock rests the picture moves the drift
    // itself, only when a light can have moved a pixel's step.
    Timer {
        interval: 50
        repeat: true
        running: root.drifting && root.Seen.seen && !picture.resting
        // Counts from the backdrop's creation, so a pause resumes in place.
        onTriggered: root.drift = (Date.now() - root.started) / 1000
    }

    // The picture: the base, the three lights and the vignette in one
    // opaque texture painted small and scaled over the window by the scene
    // graph; it repaints only when a colour, the size or the drift changes.
    MoodBackdrop {
        id: picture
        anchors.fill: parent
        drifting: root.drifting && root.Seen.seen
        started: root.started
        base: root.base
        light1: root.light1
        light2: root.light2
        light3: root.light3
        drift: root.drift
    }
}
