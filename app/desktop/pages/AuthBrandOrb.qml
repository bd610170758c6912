import QtQuick
import Quelbor.Kit

// The brand panel's orb in its connected look with the route on. A simple
// stand-in drawn here until the desktop kit's PowerOrb lands; only this file
// changes then (PowerOrb { phase: "connected"; route: true; size: root.size }).
Item {
    id: root

    property real size: 220
    readonly property var colors: AppPaletteContext.colors
    readonly property color routeColor: AppTheme.isDark ? "#22D3EE" : "#0E7490"
    property real t: 0

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    NumberAnimation on t {
        from: 0
        to: 1
        duration: Motion.of(2600)
        loops: Animation.Infinite
        running: root.visible && !Motion.stillness
    }

    Repeater {
        model: 2
        Rectangle {
            readonly property real p: (root.t + model.index / 2) % 1
            anchors.centerIn: parent
            width: root.size * (0.62 + 0.38 * p)
            height: width
            radius: width / 2
            color: "transparent"
            border.width: 1.5
            border.color: AppTheme.alpha(model.index === 0 ? "#53FC18" : root.routeColor, 0.45 * (1 - p))
        }
    }
    Rectangle {
        anchors.centerIn: parent
        width: root.size * 0.62
        height: width
        radius: width / 2
        gradient: Gradient {
            GradientStop { position: 0; color: AppTheme.alpha("#53FC18", 0.95) }
            GradientStop { position: 1; color: AppTheme.mix("#53FC18", root.routeColor, 0.45) }
        }
        border.width: 2
        border.color: AppTheme.alpha(root.routeColor, 0.6)
        QGlyph {
            anchors.centerIn: parent
            name: "power"
            size: root.size * 0.24
            color: "#071000"
        }
    }
}
