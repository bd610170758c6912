import QtQuick
import QtQuick.Templates as T
import Quelbor.Kit
import Quelbor.Desk
import Quelbor.Features
import Quelbor.App

// The server card and the exit picker it opens: the exit in use, and a dialog
// of at most 86 % of the window's height, scrolling when longer; any choice
// closes it, the one already made too.
DeskCard {
    id: card

    required property RoutePageModel rp
    readonly property routePageTexts tx: rp.texts
    readonly property color route: AppPaletteContext.colors.route
    readonly property var summary: rp.exitSummary

    objectName: "routeServerCard"
    Column {
        width: parent.width
        spacing: 14
        CardHeading {
            width: parent.width
            icon: "globe"
            color: card.route
            title: card.tx.serverTitle
            subtitle: card.rp.serverSubtitle
        }
        KestrivonExitSummary {
            objectName: "routeExitSummary"
            width: parent.width
            summary: card.rp.exitSummary
        }
        DeskButton {
            objectName: "routeChangeServer"
            anchors.left: parent.left // the start side
            kind: DeskButtonKind.accent
            color: card.route
            icon: "swap"
            label: card.tx.changeServer
            run: function () {
                KestrivonPicker.showKestrivonExitPicker(card.Window.window ? card.Window.window.width : card.width);
                exitDialog.open();
            }
        }
    }

    DeskDialog {
        id: exitDialog
        objectName: "routeExitDialog"
        property bool choosing: false
        parent: T.Overlay.overlay
        padding: 0
        width: parent ? Math.min(720, parent.width - 48) : 720
        height: parent ? Math.min(exitBody.implicitHeight, parent.height * 0.86) : 600
        cornerRadius: 20
        shadowed: false
        contentItem: Flickable {
            objectName: "routeExitScroll"
            clip: true
            contentWidth: width
            contentHeight: exitBody.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollBar.vertical: DeskScrollBar {
            }
            Item {
                id: exitBody
                width: parent.width
                implicitHeight: exitPanel.item ? exitPanel.item.implicitHeight : 0 // qmllint disable type
                // Made when it opens, after the shared status was asked again.
                Loader {
                    id: exitPanel
                    width: parent.width
                    active: exitDialog.visible
                    sourceComponent: KestrivonExitPanel {
                        // qmllint disable unqualified
                        dialog: true
                        onCloseRequested: exitDialog.close()
                        // qmllint enable unqualified
                    }
                }
            }
        }
        Connections {
            target: KestrivonPicker
            function onChanged() {
                if (KestrivonPicker.busy)
                    exitDialog.choosing = true;
                else if (exitDialog.choosing) {
                    exitDialog.choosing = false;
                    exitDialog.close();
                }
            }
            // The choice reloaded the shared route status, which the page reads.
            function onDone(snack, stored) {
                if (stored)
                    QSnack.showNote(card, snack);
                else
                    QSnack.showDone(card, snack);
            }
        }
    }
}
