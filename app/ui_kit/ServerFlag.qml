import QtQuick
import Quelbor.Kit

// The flag of a server's country (4:3, in a thin rounded frame), or the
// country code in a box of the same shape when the set has no flag for it.
//   code (two letters, either case), height
Item {
    id: root

    property string code: ""
    readonly property string source: Kit.flagSource(code)
    readonly property var colors: AppPaletteContext.colors

    implicitHeight: 24
    implicitWidth: Math.round(height * 4 / 3)
    Accessible.name: code.toUpperCase()

    Rectangle {
        anchors.fill: parent
        radius: 0.16 * root.height
        color: root.colors.surfaceRaised
        visible: root.source === ""
    }
    QGlyph {
        anchors.fill: parent
        visible: root.source !== ""
        source: root.source
        tinted: false
    }
    QText {
        anchors.centerIn: parent
        visible: root.source === ""
        text: root.code.toUpperCase()
        textFormat: Text.PlainText
        textStyle: AppTheme.text.labelSmall.withSize(Math.max(1, 0.42 * root.height)).withWeight(700).withColor(root.colors.textSecondary)
    }
    Rectangle {
        anchors.fill: parent
        radius: 0.16 * root.height
        color: "transparent"
        border.width: 0.5
        border.color: root.colors.border
    }
}
