import QtQuick
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// The badge of a routed service or a filter category (the choice of logo,
// keyword initials, glyph or hashed colour is ServiceMarks' in C++).
Item {
    id: root
    property string brandKey: ""
    property string icon: ""
    property string name: ""
    property real size: 34
    property bool muted: false

    readonly property var mark: ServiceMarks.mark(brandKey, icon, name)
    readonly property color tint: mark.colour
    readonly property color ink: ServiceMarks.ink(tint, !AppTheme.isDark, muted)

    implicitWidth: size
    implicitHeight: size
    Accessible.name: name

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: AppTheme.alpha(root.tint, root.muted ? 0.06 : 0.13)
        border.width: 1
        border.color: AppTheme.alpha(root.tint, root.muted ? 0.10 : 0.22)
    }
    QGlyph {
        visible: root.mark.source !== ""
        anchors.centerIn: parent
        width: root.size * 0.52
        height: width
        size: width
        source: root.mark.source
        color: root.ink
    }
    QGlyph {
        visible: root.mark.kind === "glyph"
        anchors.centerIn: parent
        width: root.size * 0.5
        height: width
        name: root.mark.glyph
        color: root.ink
    }
    Text {
        visible: root.mark.kind === "text" || (root.mark.kind === "logo" && root.mark.source === "")
        anchors.centerIn: parent
        text: root.mark.text
        textFormat: Text.PlainText
        color: root.ink
        font.family: AppTheme.text.bodyMedium.font.family
        font.pixelSize: Math.max(1, root.size * 0.32)
        font.weight: 800
        font.letterSpacing: -0.3
        lineHeight: 1.0
    }
}
