import QtQuick
import QtQuick.Layouts
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// The exit in use as a compact box, 8 below what precedes it; it opens the
// exit picker. Takes no room without a status, for an account without the
// route and without exits.
Item {
    id: root
    objectName: "exitPill"

    readonly property var colors: AppPaletteContext.colors
    readonly property KestrivonExitView exit: KestrivonExitView {
    }

    visible: exit.shown
    implicitWidth: 320
    implicitHeight: exit.shown ? 8 + box.height : 0

    Component.onCompleted: exit.start()

    Component {
        id: sheet
        KestrivonExitSheet {
        }
    }

    QPressable {
        id: box
        y: 8
        width: root.width
        height: 56
        pressScale: 0.975
        haptic: true
        semanticLabel: KestrivonTexts.exitCaption
        tap: () => sheet.createObject(root, {
                    "snackContext": root
                }).open()
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: AppTheme.alpha(root.colors.surface, 0.55)
            border.width: 1
            border.color: root.colors.border
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 10
                KestrivonExitMark {
                    automatic: root.exit.automaticMark
                    code: root.exit.code
                    size: 34
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    QText {
                        Layout.fillWidth: true
                        textStyle: AppTheme.text.labelSmall.withColor(root.colors.textMuted)
                        text: KestrivonTexts.exitCaption
                    }
                    QText {
                        objectName: "exitName"
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        textStyle: AppTheme.text.bodyMedium.withWeight(600)
                        text: root.exit.name
                    }
                }
                KestrivonExitSignal {
                    level: root.exit.pingLevel
                    tone: root.exit.pingTone
                    ping: root.exit.ping
                }
                QChevron {
                }
            }
        }
    }
}
