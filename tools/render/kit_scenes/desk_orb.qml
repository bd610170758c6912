import QtQuick
import Quelbor.Kit
import Quelbor.Desk

// The power orb in every phase (the last one routed), and inactive.
Rectangle {
    width: 880
    height: 520
    color: AppPaletteContext.colors.background
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    Grid {
        anchors.fill: parent
        anchors.margins: 20
        columns: 4
        spacing: 10
        Repeater {
            model: [["off", false], ["enrolling", false], ["awaitingPermission", false], ["starting", false], ["connected", false], ["stopping", false], ["failed", false], ["connected", true]]
            Column {
                required property var modelData
                spacing: 4
                PowerOrb {
                    size: 200
                    phase: modelData[0]
                    routed: modelData[1]
                    tap: () => {}
                }
                QText {
                    width: 200
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData[0] + (modelData[1] ? " · routed" : "")
                    textStyle: AppTheme.text.bodySmall.withColor(AppPaletteContext.colors.textMuted)
                }
            }
        }
    }
}
