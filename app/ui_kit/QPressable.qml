import QtQuick
import Quelbor.Kit

// Press feedback: the content shrinks to `pressScale` while pressed and springs
// back on release. It reacts only when `tap` (a function) is set. A `tooltip`
// shows under it while the pointer rests on it.
Item {
    id: root

    default property alias content: holder.data
    property var tap: null
    property real pressScale: 0.96
    property bool haptic: false
    property string semanticLabel: ""
    property string tooltip: ""
    readonly property bool tappable: typeof tap === "function"
    readonly property bool down: area.pressed && tappable

    implicitWidth: holder.children.length > 0 ? holder.children[0].implicitWidth : 0
    implicitHeight: holder.children.length > 0 ? holder.children[0].implicitHeight : 0

    Accessible.role: tappable ? Accessible.Button : Accessible.NoRole
    Accessible.name: semanticLabel !== "" ? semanticLabel : tooltip
    Accessible.focusable: tappable
    Accessible.onPressAction: if (tappable)
        root.tap() // qmllint disable type

    // Tab reaches a tappable one; Space or Enter taps it.
    activeFocusOnTab: tappable && enabled
    Keys.onPressed: event => {
        if (!root.tappable || !root.enabled)
            return;
        if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
            return;
        event.accepted = true;
        if (!event.isAutoRepeat)
            root.tap();
    }

    // Under the content, so controls inside keep their own presses; it covers
    // the whole rectangle, transparent parts included.
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: root.tappable && root.enabled
        onClicked: {
            if (root.haptic)
                Haptics.selectionClick();
            if (root.tappable)
                root.tap(); // qmllint disable type
        }
    }

    HoverHandler {
        id: hover
        enabled: root.tooltip !== ""
    }
    Item {
        id: holder
        anchors.fill: parent
        transformOrigin: Item.Center
        scale: 1
    }

    // After the content holder, which stays the second child. Made only while
    // hovered, so a list of buttons holds no idle tooltips.
    // In the desktop shell the shell's tooltip (its delay, shape and place).
    readonly property var _layout: QPageLayout.maybeOf
    Loader {
        active: hover.hovered && root.tooltip !== ""
        sourceComponent: root._layout && root._layout.toolTip ? root._layout.toolTip : kitTip
        onLoaded: if (sourceComponent !== kitTip) {
            item.parent = root;
            item.text = Qt.binding(() => root.tooltip);
            item.visible = true;
        }
    }
    Component {
        id: kitTip
        QToolTip {
            // qmllint disable unqualified
            parent: root
            visible: true
            text: root.tooltip
            // qmllint enable unqualified
        }
    }

    // The keyboard focus, drawn around the content.
    QFocusRing {
        shown: root.activeFocus && root.tappable
    }

    states: State {
        name: "pressed"
        when: root.down && !Motion.stillness
        PropertyChanges {
            target: holder
            scale: root.pressScale
        }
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
