import QtQuick
import Quelbor.Kit

// A small tinted label.
Item {
    id: root
    property string label: ""
    property color color: AppPaletteContext.colors.textSecondary
    property string icon: ""

    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 6

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: AppTheme.alpha(root.color, 0.12)
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        QGlyph {
            visible: root.icon !== ""
            name: root.icon
            size: 13
            color: root.color
            anchors.verticalCenter: parent.verticalCenter
        }
        QText {
            textStyle: AppTheme.text.labelSmall.withColor(root.color).withWeight(600)
            text: root.label
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
