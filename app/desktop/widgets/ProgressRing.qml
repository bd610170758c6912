import QtQuick
import Quelbor.Kit
import Quelbor.Desk

// A circular gauge with a view in its middle; the arc eases to `value` (held
// within 0..1) over 1100 ms, shown at once on creation.
//   value (fraction), colors (one or more; a sweep from the top, clockwise),
//   size (edge: 132, 104 or 92), stroke (12, 10 or 9), child: the centred content
Item {
    id: root

    property real value: 0
    property var colors: [AppPaletteContext.colors.accent]
    property real size: 104
    property real stroke: 10
    default property alias content: middle.data
    property real shown: Math.max(0, Math.min(1, value))
    Behavior on shown  {
        NumberAnimation {
            duration: Motion.of(1100)
            easing.type: Easing.BezierSpline
            easing.bezierCurve: Motion.easeOutCubic
        }
    }

    implicitWidth: size
    implicitHeight: size

    RingPainter {
        objectName: "ring"
        anchors.fill: parent
        value: root.shown
        colors: root.colors
        stroke: root.stroke
        trackColor: AppPaletteContext.colors.border
    }
    Item {
        id: middle
        anchors.centerIn: parent
        width: childrenRect.width
        height: childrenRect.height
    }
}
