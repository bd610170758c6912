import QtQuick
import QtQuick.Templates as T
import Quelbor.Kit
import Quelbor.Desk
import Quelbor.Features
import Quelbor.App

// The route's exit picker for the home page: the route feature's exit panel
// in a dialog on a wide window, in a bottom sheet otherwise. It closes when a
// choice has been handled; a changed exit is confirmed by a snack.
Item {
    id: root

    property bool _choosing: false

    function open(windowWidth) {
        if (KestrivonPicker.showKestrivonExitPicker(windowWidth))
            dialog.open();
        else
            sheet.open();
    }
    function close() {
        dialog.close();
        sheet.close();
    }

    Connections {
        target: KestrivonPicker
        function onChanged() {
            if (KestrivonPicker.busy)
                root._choosing = true;
            else if (root._choosing) {
                root._choosing = false;
                root.close();
            }
        }
        function onDone(snack, stored) {
            if (stored)
                QSnack.showNote(root, snack);
            else
                QSnack.showDone(root, snack);
        }
    }

    DeskDialog {
        id: dialog
        objectName: "homeExitDialog"
        parent: T.Overlay.overlay
        padding: 0
        width: parent ? Math.min(720, parent.width - 48) : 720
        height: parent ? Math.min(dialogBody.implicitHeight, parent.height * 0.86) : 600
        cornerRadius: 20
        shadowed: false
        contentItem: Flickable {
            clip: true
            contentWidth: width
            contentHeight: dialogBody.implicitHeight
            Item {
                id: dialogBody
                width: parent.width
                implicitHeight: panel.item ? panel.item.implicitHeight : 0 // qmllint disable type
                Loader {
                    id: panel
                    width: parent.width
                    active: dialog.visible
                    sourceComponent: KestrivonExitPanel {
                        // qmllint disable unqualified
                        dialog: true
                        onCloseRequested: root.close()
                        // qmllint enable unqualified
                    }
                }
            }
        }
    }

    QSheet {
        id: sheet
        objectName: "homeExitSheet"
        Loader {
            width: parent ? parent.width : 0
            active: sheet.visible
            sourceComponent: KestrivonExitPanel {
            }
        }
    }
}
