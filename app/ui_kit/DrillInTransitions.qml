import QtQuick
import Quelbor.Kit

// The desktop drill-in for a StackView: the new page grows from 0.94 and fades
// in over the first 70% of its curve; the covered page grows to 1.04 and fades
// out over the first 60% of its curve. Forward 380 ms, back 260 ms; under
// stillness the page simply appears.
// The fades ride on the same curve as the scale: opacity runs past 1 (or below
// 0) and the item clamps it, which gives "full from 70%" exactly.
QtObject {
    id: root

    readonly property int forward: Motion.of(380)
    readonly property int reverse: Motion.of(260)

    property Transition pushEnter: Transition {
        ParallelAnimation {
            NumberAnimation {
                property: "scale"
                from: 0.94
                to: 1
                duration: root.forward
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.drillIn
            }
            NumberAnimation {
                property: "opacity"
                from: 0
                to: 1 / 0.7
                duration: root.forward
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.drillIn
            }
        }
    }
    property Transition pushExit: Transition {
        ParallelAnimation {
            NumberAnimation {
                property: "scale"
                from: 1
                to: 1.04
                duration: root.forward
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.easeOutCubic
            }
            NumberAnimation {
                property: "opacity"
                from: 1
                to: 1 - 1 / 0.6
                duration: root.forward
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.easeOutCubic
            }
        }
    }
    // Going back the incoming page's curve is ease-in cubic, run in reverse.
    property Transition popExit: Transition {
        ParallelAnimation {
            NumberAnimation {
                property: "scale"
                from: 1
                to: 0.94
                duration: root.reverse
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.flipped(Motion.easeInCubic)
            }
            NumberAnimation {
                property: "opacity"
                from: 1 / 0.7
                to: 0
                duration: root.reverse
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.flipped(Motion.easeInCubic)
            }
        }
    }
    property Transition popEnter: Transition {
        ParallelAnimation {
            NumberAnimation {
                property: "scale"
                from: 1.04
                to: 1
                duration: root.reverse
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.flipped(Motion.easeOutCubic)
            }
            NumberAnimation {
                property: "opacity"
                from: 1 - 1 / 0.6
                to: 1
                duration: root.reverse
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.flipped(Motion.easeOutCubic)
            }
        }
    }
    property Transition replaceEnter: pushEnter
    property Transition replaceExit: pushExit
}
