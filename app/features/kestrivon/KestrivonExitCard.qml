import QtQuick
import QtQuick.Layouts
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// The exit in use as a card of the route screen: its mark, name and ping; a
// tap opens the exit picker. Takes no room without a status, for an account
// without the route and without exits.
Item {
    id: root
    objectName: "exitCard"

    readonly property var colors: AppPaletteContext.colors
    readonly property KestrivonExitView exit: KestrivonExitView {}

    visible: exit.shown
    implicitWidth: 360
    implicitHeight: exit.shown ? card.implicitHeight : 0

    Component.onCompleted: exit.start()

    Component {
        id: sheet
        KestrivonExitSheet { onChosen: root.exit.reload() }
    }

    QCard {
        id: card
        width: root.width
        insets: 16
        semanticLabel: "سرور مسیر ویژه"
        tap: () => sheet.createObject(root, { snackContext: root }).open()
        RowLayout {
            spacing: 12
            KestrivonExitMark {
                automatic: root.exit.automaticMark
                code: root.exit.code
                size: 44
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                QText {
                    objectName: "exitTitle"
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textStyle: AppTheme.text.titleSmall
                    text: root.exit.title
                }
                QText {
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textStyle: AppTheme.text.bodySmall.withColor(root.colors.textSecondary)
                    text: root.exit.subtitle
                }
            }
            Row {
                visible: root.exit.ping !== ""
                spacing: 6
                SignalBars {
                    anchors.verticalCenter: parent.verticalCenter
                    level: root.exit.pingLevel
                    color: KestrivonTones.of(root.exit.pingTone)
                    barHeight: 11
                }
                QText {
                    anchors.verticalCenter: parent.verticalCenter
                    textStyle: AppTheme.text.bodySmall.withColor(root.colors.textSecondary)
                    text: root.exit.ping
                }
            }
            QChevron {}
        }
    }
}
