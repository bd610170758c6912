import QtQuick
import Quelbor.Kit
import Quelbor.Desk

// A thin horizontal gauge filled from the start edge; the fill eases to
// `value` (held within 0..1) over 900 ms, shown at once on creation.
//   value (fraction), color, thickness (height and corner radius; 6 or 5)
Item {
    id: root

    property real value: 0
    property color color: AppPaletteContext.colors.accent
    property real thickness: 6
    property real shown: Math.max(0, Math.min(1, value))
    Behavior on shown  {
        NumberAnimation {
            duration: Motion.of(900)
            easing.type: Easing.BezierSpline
            easing.bezierCurve: Motion.easeOutCubic
        }
    }

    implicitWidth: 120
    implicitHeight: thickness

    Rectangle {
        objectName: "track"
        anchors.fill: parent
        radius: Math.min(root.thickness, height / 2)
        color: AppPaletteContext.colors.border
    }
    Rectangle {
        objectName: "meterFill"
        anchors.left: parent.left
        width: root.shown * root.width
        height: root.thickness
        visible: width > 0
        radius: Math.min(root.thickness, height / 2)
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop {
                position: 0
                color: AppTheme.alpha(root.color, 0.7)
            }
            GradientStop {
                position: 1
                color: root.color
            }
        }
    }
}
