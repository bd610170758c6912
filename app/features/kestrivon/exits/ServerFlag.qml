import QtQuick
import Quelbor.Kit
import Quelbor.Features

// The flag of a server's country, in a box 1.5 × its height wide with a thin
// rounded frame; the country code in the same box for a country without a
// drawn flag (ServerFlags decides which).
//   code (two letters, either case), height
Item {
    id: root

    property string code: ""
    readonly property string source: ServerFlags.source(code)
    readonly property var colors: AppPaletteContext.colors
    readonly property real corner: 0.16 * height

    implicitHeight: 24
    implicitWidth: Math.round(height * 1.5)
    Accessible.name: code.toUpperCase()

    Rectangle {
        anchors.fill: parent
        radius: root.corner
        color: root.colors.surfaceRaised
    }
    QGlyph {
        objectName: "flagImage"
        anchors.fill: parent
        visible: root.source !== ""
        source: root.source
        cover: true
        radius: root.corner
    }
    QText {
        objectName: "flagCode"
        anchors.centerIn: parent
        visible: root.source === ""
        text: root.code.toUpperCase()
        textFormat: Text.PlainText
        textStyle: AppTheme.text.labelSmall.withSize(Math.max(1, 0.42 * root.height)).withWeight(700).withColor(root.colors.textSecondary)
    }
    Rectangle {
        anchors.fill: parent
        radius: root.corner
        color: "transparent"
        border.width: 0.5
        border.color: root.colors.border
    }
}
