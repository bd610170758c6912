import QtQuick
import Quelbor.Kit

// Key caps for a label: each part split at single blanks is one cap, laid out
// left to right; "▲" and "▼" are drawn as arrows.
//   label
Row {
    id: root

    property string label: ""
    readonly property var colors: AppPaletteContext.colors

    LayoutMirroring.enabled: false
    spacing: 3
    Repeater {
        model: root.label.length > 0 ? root.label.split(" ") : []
        Rectangle {
            // qmllint disable unqualified
            required property string modelData
            readonly property bool arrow: modelData === "▲" || modelData === "▼"
            width: (arrow ? glyph.width : text.implicitWidth) + 12
            height: (arrow ? 12 : text.implicitHeight) + 2
            radius: 4
            color: root.colors.surfaceRaised
            border.width: 1
            border.color: root.colors.border
            QText {
                id: text
                visible: !parent.arrow
                anchors.centerIn: parent
                text: parent.modelData
                textStyle: AppTheme.text.labelSmall.withSize(11).withColor(root.colors.textSecondary)
            }
            QGlyph {
                id: glyph
                visible: parent.arrow
                anchors.centerIn: parent
                size: 12
                name: parent.modelData === "▲" ? "arrow_up" : "arrow_down"
                color: root.colors.textSecondary
            }
            // qmllint enable unqualified
        }
    }
}
