import QtQuick
import Quelbor.App
import Quelbor.Kit

// The ping of an exit: its signal bars in the quality's colour, then the ping.
//   level (0..4), color, text, barHeight (11)
Row {
    id: root

    property int level: 0
    property color color: AppPaletteContext.colors.success
    property string text: ""
    property real barHeight: 11

    spacing: 6

    SignalBars {
        anchors.verticalCenter: parent.verticalCenter
        level: root.level
        color: root.color
        barHeight: root.barHeight
    }
    QText {
        text: root.text
        anchors.verticalCenter: parent.verticalCenter
        textStyle: AppTheme.text.bodySmall.withSize(12).withHeight(1.3).withColor(AppPaletteContext.colors.textSecondary)
    }
}
