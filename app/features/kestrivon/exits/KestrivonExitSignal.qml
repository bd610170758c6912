import QtQuick
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// The ping of the exit in use: its bars in the quality's colour, then the
// milliseconds; nothing at all (no room taken) without a ping.
//   level (0..4), tone (a palette slot), ping (text, "" for none)
Row {
    id: root

    property int level: 0
    property string tone: ""
    property string ping: ""

    visible: ping !== ""
    width: visible ? implicitWidth : 0
    spacing: 6
    SignalBars {
        anchors.verticalCenter: parent.verticalCenter
        level: root.level
        color: AppPaletteContext.colors.tone(root.tone)
        barHeight: 11
    }
    QText {
        objectName: "exitPing"
        anchors.verticalCenter: parent.verticalCenter
        textStyle: AppTheme.text.bodySmall.withColor(AppPaletteContext.colors.textSecondary)
        text: root.ping
    }
}
