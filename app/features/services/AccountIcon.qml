import QtQuick
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// A glyph by name: the kit's own where it has one, else the account screens' set.
Item {
    id: root
    property string name: ""
    property color color: AppPaletteContext.colors.text
    property real size: 20

    readonly property bool kitGlyph: ["error", "warning", "info", "check", "check-filled", "cloud-off",
                                      "refresh", "search", "lock", "close", "inbox"].indexOf(name) >= 0
    implicitWidth: size
    implicitHeight: size

    QGlyph {
        visible: root.kitGlyph
        anchors.fill: parent
        name: root.kitGlyph ? root.name : ""
        size: root.size
        color: root.color
    }
    AccountGlyph {
        visible: !root.kitGlyph
        anchors.fill: parent
        name: root.kitGlyph ? "" : root.name
        size: root.size
        color: root.color
    }
}
