import QtQuick
import Quelbor.Kit

// A pulsing placeholder block; under stillness it is still, in the surface colour.
Rectangle {
    id: root
    property real pulse
    readonly property var colors: AppPaletteContext.colors

    width: parent ? parent.width : implicitWidth
    implicitHeight: 76
    radius: 20
    color: Motion.stillness ? colors.surface : AppTheme.mix(colors.surface, colors.surfaceRaised, pulse)

    SequentialAnimation on pulse  {
        id: pulseAnimation
        objectName: "skeletonPulse"
        loops: Animation.Infinite
        running: !Motion.stillness && root.Seen.seen
        NumberAnimation {
            to: 1
            duration: Motion.of(1100)
        }
        NumberAnimation {
            to: 0
            duration: Motion.of(1100)
        }
    }
}
