import QtQuick
import Quelbor.Kit

// The round connect control of the compact home: a painted disc in the phase's
// colour with its glyph in the centre. A press shrinks the disc in every phase;
// the tap runs only outside the busy phases.
//   phase  the connection phase by name ("off", "enrolling", "awaitingPermission",
//          "starting", "connected", "stopping", "failed")
//   tap    the action of a tap (the engine's toggle)
//   size   edge of the square (208 on the home screen)
Item {
    id: root

    property string phase: "off"
    property var tap: null
    property real size: 208

    readonly property bool busy: painter.busy
    readonly property bool connected: phase === "connected"
    readonly property var colors: AppPaletteContext.colors
    readonly property alias painter: painter

    implicitWidth: size
    implicitHeight: size

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.checkable: true
    Accessible.checked: connected
    Accessible.name: painter.accessibleName
    Accessible.onPressAction: root.activate()
    Keys.onPressed: event => {
        if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter && event.key !== Qt.Key_Space)
            return;
        event.accepted = true;
        if (!event.isAutoRepeat)
            root.activate();
    }

    function activate() {
        if (busy || typeof tap !== "function")
            return;
        Haptics.mediumImpact();
        tap(); // qmllint disable type
    }

    ConnectPainter {
        id: painter
        objectName: "connectPainter"
        // Wider than the button: the halo and the ripples spread past it.
        property bool decorative: true
        width: root.width * 1.4
        height: root.height * 1.4
        anchors.centerIn: parent
        phase: root.phase
        pressed: mouse.pressed
        still: Motion.stillness
        dark: AppTheme.isDark
        primary: root.colors.brand
        error: root.colors.danger
        accent: root.colors.accent
        muted: root.colors.textMuted
        surface: root.colors.surface
    }

    QGlyph {
        id: glyph
        objectName: "connectGlyph"
        anchors.centerIn: parent
        width: root.size * 0.24
        height: width
        size: width
        name: root.connected ? "shield" : root.phase === "failed" ? "priority" : "power"
        color: root.connected ? root.colors.onBrand : root.colors.textSecondary
        onNameChanged: {
            if (Motion.stillness)
                return;
            swap.restart();
        }
        ParallelAnimation {
            id: swap
            NumberAnimation {
                target: glyph
                property: "opacity"
                from: 0
                to: 1
                duration: Motion.of(200)
            }
            NumberAnimation {
                target: glyph
                property: "scale"
                from: 0.86
                to: 1
                duration: Motion.of(200)
            }
        }
    }

    MouseArea {
        id: mouse
        objectName: "connectButtonArea"
        anchors.fill: parent
        cursorShape: root.busy ? Qt.ArrowCursor : Qt.PointingHandCursor
        onClicked: root.activate()
    }
}
