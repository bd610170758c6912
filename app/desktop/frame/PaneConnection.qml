import QtQuick
import Quelbor.Kit
import Quelbor.Desk
import Quelbor.Features

// The pane's connection card: the state, a live uptime while connected, and
// one click to connect or disconnect (not while busy).
DeskCard {
    id: root

    readonly property var colors: AppPaletteContext.colors
    readonly property color tone: colors.tone(DeskShell.stateTone)
    property string uptime: DeskShell.uptimeText()

    insets: 12
    radius: 14
    label: DeskShell.stateLabel
    tint: DeskShell.connected ? tone : undefined
    tap: DeskShell.busy ? null : function () {
        DeskShell.toggleConnection();
    }

    StepTimer {
        interval: 1000
        running: DeskShell.connected
        triggeredOnStart: true
        onTriggered: root.uptime = DeskShell.uptimeText()
    }

    Row {
        width: parent.width
        spacing: 12
        Rectangle {
            width: 36
            height: 36
            radius: 18
            color: DeskShell.connected ? root.colors.brand : root.colors.surfaceRaised
            border.width: DeskShell.connected ? 0 : 1
            border.color: root.colors.border
            Behavior on color  {
                ColorAnimation {
                    duration: Motion.of(400)
                }
            }
            QShadow {
                objectName: "paneCircleGlow"
                cornerRadius: 18
                shadows: DeskTheme.shadow(AppTheme.alpha(root.colors.brand, 0.5), 0, 0, 14)
                opacity: DeskShell.connected ? 1 : 0
                visible: opacity > 0
                Behavior on opacity  {
                    NumberAnimation {
                        duration: Motion.of(400)
                    }
                }
            }
            QSpinner {
                visible: DeskShell.busy
                anchors.fill: parent
                anchors.margins: 9
                color: root.tone
                strokeWidth: 2
            }
            QGlyph {
                visible: !DeskShell.busy
                anchors.centerIn: parent
                size: 18
                name: "power_settings_new"
                color: DeskShell.connected ? root.colors.onBrand : root.colors.textSecondary
            }
        }
        Column {
            width: parent.width - 48
            anchors.verticalCenter: parent.verticalCenter
            QText {
                width: parent.width
                text: DeskShell.stateLabel
                elide: Text.ElideRight
                textStyle: AppTheme.text.titleSmall.withSize(14).withWeight(600).withColor(root.colors.text)
            }
            QText {
                width: parent.width
                text: DeskShell.connected ? root.uptime : DeskShell.paneHint
                // The uptime ticks every second: digits of one width.
                textStyle: AppTheme.text.bodySmall.withSize(12).withColor(root.colors.textMuted).tabular()
            }
        }
    }
}
