import QtQuick
import Quelbor.Kit

// Press feedback: the content shrinks to `pressScale` while pressed and springs
// back on release. It reacts only when `tap` (a function) is set.
Item {
    id: root

    default property alias content: holder.data
    property var tap: null
    property real pressScale: 0.96
    property bool haptic: false
    property string semanticLabel: ""
    readonly property bool tappable: typeof tap === "function"
    readonly property bool down: area.pressed && tappable

    implicitWidth: holder.children.length > 0 ? holder.children[0].implicitWidth : 0
    implicitHeight: holder.children.length > 0 ? holder.children[0].implicitHeight : 0

    Accessible.role: tappable ? Accessible.Button : Accessible.NoRole
    Accessible.name: semanticLabel
    Accessible.onPressAction: if (tappable) root.tap()

    // Under the content, so controls inside keep their own presses; it covers
    // the whole rectangle, transparent parts included.
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: root.tappable && root.enabled
        onClicked: {
            if (root.haptic) Haptics.selectionClick()
            if (root.tappable) root.tap()
        }
    }

    Item {
        id: holder
        anchors.fill: parent
        transformOrigin: Item.Center
        scale: 1
    }

    states: State {
        name: "pressed"
        when: root.down && !Motion.stillness
        PropertyChanges { target: holder; scale: root.pressScale }
    }
    transitions: [
        Transition {
            to: "pressed"
            NumberAnimation {
                property: "scale"
                duration: Motion.of(120)
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.easeOut
            }
        },
        Transition {
            from: "pressed"
            NumberAnimation {
                property: "scale"
                duration: Motion.of(200)
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.overshoot
            }
        }
    ]

}
