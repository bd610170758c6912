import QtQuick
import Quelbor.Kit

// The track and thumb of a route switch. It only draws: the pill or the row
// around it takes the tap, so one click changes the value once.
Item {
    id: toggle

    property bool checked: false
    property bool live: true
    property color tint: "transparent"

    implicitWidth: 40
    implicitHeight: 22
    opacity: live ? 1 : 0.5
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: toggle.checked ? toggle.tint : AppTheme.alpha(AppPaletteContext.colors.textMuted, 0.3)
        Behavior on color  {
            ColorAnimation {
                duration: Motion.of(260)
            }
        }
        Rectangle {
            width: 16
            height: 16
            radius: 8
            y: 3
            // Anchored, so the thumb follows the reading direction: at the start when off.
            anchors.left: parent.left
            anchors.leftMargin: toggle.checked ? parent.width - width - 3 : 3
            color: "white"
            Behavior on anchors.leftMargin  {
                NumberAnimation {
                    duration: Motion.of(200)
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: Motion.easeOutCubic
                }
            }
        }
    }
}
