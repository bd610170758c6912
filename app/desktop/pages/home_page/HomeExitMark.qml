import QtQuick
import Quelbor.Kit
import Quelbor.App

// The mark of the route's exit: the automatic choice's tile (a route-to-green
// square with a spark), or the chosen server's flag.
//   automatic, code (upper-case country code), size
Item {
    id: root

    property bool automatic: true
    property string code: ""
    property real size: 40

    readonly property var colors: AppPaletteContext.colors

    implicitWidth: automatic ? size : Math.round(1.5 * size * 0.72)
    implicitHeight: automatic ? size : Math.round(size * 0.72)
    Accessible.ignored: true

    Rectangle {
        visible: root.automatic
        anchors.fill: parent
        radius: 0.3 * root.size
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop {
                position: 0
                color: root.colors.route
            }
            GradientStop {
                position: 1
                color: root.colors.brand
            }
        }
        QGlyph {
            anchors.centerIn: parent
            name: "sparkle"
            size: 0.56 * root.size
            width: size
            height: size
            color: root.colors.onRoute
        }
    }
    ServerFlag {
        visible: !root.automatic
        anchors.fill: parent
        code: root.code
    }
}
