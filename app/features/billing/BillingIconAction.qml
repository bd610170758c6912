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
        QFocusRing {
            shown: root.activeFocus
            radius: 22
        }
    }
    contentItem: Item {
        QGlyph {
            anchors.centerIn: parent
            name: root.glyph
            size: 22
            color: AppPaletteContext.colors.text
        }
    }

    QToolTip {
        parent: root
        visible: root.hovered && root.tooltip !== ""
        text: root.tooltip
    }
}
