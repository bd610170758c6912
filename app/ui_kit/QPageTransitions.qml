import QtQuick
import QtQuick.Templates as T
import Quelbor.Kit

// The base page transition for a StackView: the new page slides in a tenth of
// its width from the end side (from the left in right-to-left layouts) and
// fades in; the page it covers gives way by 4.5% towards the other side.
// Forward 320 ms, back 200 ms. It does not follow stillness.
QtObject {
    id: root

    property T.StackView view: null
    readonly property real side: (view && view.mirrored) || (!view && Application.layoutDirection === Qt.RightToLeft) ? -1 : 1
    readonly property real span: view ? view.width : 0

    property Transition pushEnter: Transition {
        ParallelAnimation {
            NumberAnimation {
                property: "x"
                from: 0.1 * root.side * root.span
                to: 0
                duration: 320
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.emphasized
            }
            NumberAnimation {
                property: "opacity"
                from: 0
                to: 1
                duration: 320
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.easeOutQuart
            }
        }
    }
    property Transition pushExit: Transition {
        NumberAnimation {
            property: "x"
            from: 0
            to: -0.045 * root.side * root.span
            duration: 320
            easing.type: Easing.BezierSpline
            easing.bezierCurve: Motion.easeOutCubic
        }
    }
    property Transition popEnter: Transition {
        NumberAnimation {
            property: "x"
            from: -0.045 * root.side * root.span
            to: 0
            duration: 200
            easing.type: Easing.BezierSpline
            easing.bezierCurve: Motion.flipped(Motion.easeOutCubic)
        }
    }
    property Transition popExit: Transition {
        ParallelAnimation {
            NumberAnimation {
                property: "x"
                from: 0
                to: 0.1 * root.side * root.span
                duration: 200
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.flipped(Motion.emphasized)
            }
            NumberAnimation {
                property: "opacity"
                from: 1
                to: 0
                duration: 200
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.flipped(Motion.easeOutQuart)
            }
        }
    }
    property Transition replaceEnter: pushEnter
    property Transition replaceExit: pushExit
}
