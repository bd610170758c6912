import QtQuick
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// The mark of the exit in use: the automatic choice's tile, or the chosen
// server's flag.
Item {
    id: root

    property bool automatic: true
    property string code: ""
    property real size: 44

    readonly property var colors: AppPaletteContext.colors
    implicitWidth: automatic ? size : flag.width
    implicitHeight: automatic ? size : flag.height

    DiagonalTile {
        visible: root.automatic
        width: root.size
        height: root.size
        radius: 0.3 * root.size
        from: AppPaletteContext.colors.route
        to: AppPaletteContext.colors.brand
        QGlyph {
            anchors.centerIn: parent
            name: "sparkles"
            size: 0.56 * root.size
            color: AppPaletteContext.colors.onRoute
        }
    }
    ServerFlag {
        id: flag
        visible: !root.automatic
        anchors.centerIn: parent
        height: 0.72 * root.size
        code: root.code
    }
}
