import QtQuick
import Quelbor.Kit
import Quelbor.Desk

// The big connect orb: a lit sphere in a ring whose light, colours and motion
// show the phase. Without `tap`, or while stopping, it is inactive (basic
// cursor, not focusable, no press) but still animates.
//   phase   the connection phase by name ("off", "enrolling", "awaitingPermission",
//           "starting", "connected", "stopping", "failed"), as Engine.phase gives it
//   routed  the route feature runs in this connection (cyan accents)
//   tap     optional function (the engine's toggle)
//   size    edge of the square (210 or 180 on the home page)
Item {
    id: root

    property string phase: "off"
    property bool routed: false
    property var tap: null
    property real size: 210

    readonly property bool active: typeof tap === "function" && phase !== "stopping"
    readonly property bool hovered: hover.hovered
    readonly property bool pressed: hover.pressed && active
    readonly property alias light: painter.light

    implicitWidth: size
    implicitHeight: size

    activeFocusOnTab: active
    // Said to assistive technology as unavailable while it cannot be pressed
    // (stopping, or no action): Qt Quick reports no disabled state itself.
    readonly property bool accessibleUnavailable: !active
    Accessible.role: Accessible.Button
    Accessible.name: painter.accessibleName
    Accessible.focusable: active
    Accessible.onPressAction: root.toggle()
    Keys.onPressed: event => {
        if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter && event.key !== Qt.Key_Space)
            return;
        event.accepted = true;
        // One toggle per key press: a held key must not connect and disconnect in turn.
        if (root.active && !event.isAutoRepeat)
            root.tap();
    }

    function toggle() {
        if (active)
            tap(); // qmllint disable type
    }

    Hover {
        id: hover
        anchors.fill: parent
        cursor: root.active ? Qt.PointingHandCursor : Qt.ArrowCursor
        pressable: root.active
        tap: () => {
            if (!root.active)
                return;
            Haptics.mediumImpact();
            root.tap();
        }

        Item {
            id: body
            objectName: "orbBody"
            anchors.fill: parent
            // Pressing shrinks fast; hover grows with a slight overshoot.
            scale: root.pressed ? 0.94 : (root.hovered && root.active ? 1.025 : 1)
            Behavior on scale  {
                NumberAnimation {
                    duration: root.pressed ? Motion.of(90) : Motion.of(420)
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: root.pressed ? Motion.easeOut : Motion.overshoot
                }
            }
            OrbPainter {
                id: painter
                objectName: "orb"
                anchors.fill: parent
                phase: root.phase
                routed: root.routed
                lit: root.hovered && root.active
                dark: AppTheme.isDark
                danger: AppPaletteContext.colors.danger
                still: Motion.stillness
            }
        }
    }
    // The keyboard focus: a ring around the orb.
    QFocusRing {
        shown: root.activeFocus && root.active
        radius: width / 2
    }
}
