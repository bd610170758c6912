import QtQuick
import Quelbor.Kit
import Quelbor.Desk

// The heading of a desktop card: the icon in a tinted square, the title with
// an optional subtitle, and an optional trailing view at the end.
//   icon (kit glyph name), glyph (Item drawn in the square instead of the kit
//   glyph, for icons the kit lacks), title, subtitle, color (accent by default),
//   trailing (Item)
Item {
    id: root

    property string icon: ""
    property string title: ""
    property string subtitle: ""
    property var color: undefined
    property Item trailing: null
    property Item glyph: null

    readonly property var colors: AppPaletteContext.colors
    readonly property color tone: color !== undefined ? color : colors.accent

    implicitWidth: 34 + 12 + texts.implicitWidth + (trailing ? trailing.implicitWidth + 12 : 0)
    implicitHeight: Math.max(34, texts.implicitHeight, trailing ? trailing.implicitHeight : 0)

    onTrailingChanged: if (trailing)
        trailing.parent = trailingSlot
    onGlyphChanged: if (glyph) {
        glyph.parent = tile;
        glyph.anchors.centerIn = tile;
    }

    Rectangle {
        id: tile
        width: 34
        height: 34
        radius: 9
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        color: AppTheme.alpha(root.tone, 0.14)
        QGlyph {
            anchors.centerIn: parent
            visible: !root.glyph
            name: root.icon
            size: 18
            width: 18
            height: 18
            color: root.tone
        }
    }
    Column {
        id: texts
        anchors.left: tile.right
        anchors.leftMargin: 12
        anchors.right: trailingSlot.left
        anchors.rightMargin: root.trailing ? 12 : 0
        anchors.verticalCenter: parent.verticalCenter
        QText {
            width: parent.width
            elide: Text.ElideRight
            text: root.title
            textStyle: AppTheme.text.titleSmall.withSize(14).withWeight(600).withHeight(1.3).withColor(root.colors.text)
        }
        QText {
            width: parent.width
            visible: root.subtitle !== ""
            wrapMode: Text.Wrap
            text: root.subtitle
            textStyle: AppTheme.text.bodySmall.withSize(12).withWeight(400).withHeight(1.45).withColor(root.colors.textMuted)
        }
    }
    Item {
        id: trailingSlot
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: root.trailing ? root.trailing.implicitWidth : 0
        height: root.trailing ? root.trailing.implicitHeight : 0
    }
}
