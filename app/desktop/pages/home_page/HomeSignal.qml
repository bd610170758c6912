import QtQuick
import Quelbor.Kit

// The ping of an exit: four rising bars, left to right in either reading
// direction, the first `level` of them in the quality's colour, then the ping.
//   level (0..4), color, text, barHeight (11)
Row {
    id: root

    property int level: 0
    property color color: AppPaletteContext.colors.success
    property string text: ""
    property real barHeight: 11

    spacing: 6

    Row {
        spacing: 2
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true
        anchors.verticalCenter: parent.verticalCenter
        height: root.barHeight
        Repeater {
            model: 4
            Rectangle {
                required property int index
                width: 3.5
                height: (0.34 + 0.22 * index) * root.barHeight
                radius: 1.5
                anchors.bottom: parent.bottom
                color: index < root.level ? root.color : AppPaletteContext.colors.border
            }
        }
    }
    QText {
        text: root.text
        anchors.verticalCenter: parent.verticalCenter
        textStyle: AppTheme.text.bodySmall.withSize(12).withHeight(1.3).withColor(AppPaletteContext.colors.textSecondary)
    }
}
