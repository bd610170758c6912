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
    readonly property KestrivonExitView exit: KestrivonExitView {
    }

    visible: exit.shown
    implicitWidth: 360
    implicitHeight: exit.shown ? card.implicitHeight : 0

    Component.onCompleted: exit.start()

    Component {
        id: sheet
        KestrivonExitSheet {
        }
    }

    QCard {
        id: card
        width: root.width
        insets: 16
        semanticLabel: KestrivonTexts.exitCaption
        tap: () => sheet.createObject(root, {
                    "snackContext": root
                }).open()
        RowLayout {
            spacing: 12
            KestrivonExitSummary {
                Layout.fillWidth: true
                summary: root.exit
            }
            QChevron {
            }
        }
    }
}
