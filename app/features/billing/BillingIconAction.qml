import QtQuick
import QtQuick.Templates as T
import Quelbor.Kit
import Quelbor.Features

// An app-bar icon button with a tooltip, in the look of the list page's
// refresh button.
T.Button {
    id: root
    property string glyph: ""
    property string tooltip: ""
    property var tap: null

    implicitWidth: 40
    implicitHeight: 40
    enabled: typeof tap === "function"
    focusPolicy: Qt.TabFocus
    Accessible.name: tooltip
    onClicked: if (enabled)
        tap() // qmllint disable type

    background: Rectangle {
        radius: 20
        color: root.hovered && root.enabled ? AppTheme.alpha(AppPaletteContext.colors.text, 0.06) : "transparent"
    }
    contentItem: Item {
        QGlyph {
            anchors.centerIn: parent
            name: root.glyph
            size: 22
            color: AppPaletteContext.colors.text
        }
    }

    T.ToolTip {
        id: tip
        parent: root
        visible: root.hovered && root.tooltip !== ""
        delay: 600
        text: root.tooltip
        y: root.height + 4
        x: (root.width - width) / 2
        padding: 8
        contentItem: QText {
            text: tip.text
            textStyle: AppTheme.text.bodySmall.withColor(AppPaletteContext.colors.text)
        }
        background: Rectangle {
            radius: 8
            color: AppPaletteContext.colors.surfaceRaised
            border.width: 1
            border.color: AppPaletteContext.colors.border
        }
    }
}
