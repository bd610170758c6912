import QtQuick
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// The exit picker over the window: a dialog on a window at least 760 wide,
// else a sheet from the bottom edge. Opening asks the shared route status
// again; it closes once a choice has been handled (which reloads that status)
// and tells the outcome in a snack. Made on demand, it goes when closed.
// `snackContext` is the view that shows the snack.
QSheet {
    id: root

    property Item snackContext: null
    signal chosen

    onAboutToShow: KestrivonPicker.showKestrivonExitPicker(windowWidth)
    readonly property real windowWidth: parent ? parent.width : 0
    readonly property bool dialog: KestrivonPicker.usesDialog(windowWidth)
    property bool _choosing: false

    width: dialog ? Math.min(720, windowWidth - 48) : Math.min(560, windowWidth)
    y: parent ? (dialog ? (parent.height - height) / 2 : parent.height - height) : 0
    maxHeight: (parent ? parent.height : 600) * 0.86
    // All four corners round, in either form; the handle only on the sheet.
    surfaceColor: colors.surface
    cornerRadius: 20
    squareBottom: false
    handleVisible: !dialog
    contentTopMargin: dialog ? 0 : 24
    contentSideMargin: 0
    contentBottomMargin: 0
    onClosed: destroy()

    KestrivonExitPanel {
        width: parent.width
        dialog: root.dialog
        onCloseRequested: root.close()
    }

    Connections {
        target: KestrivonPicker
        function onChanged() {
            if (KestrivonPicker.busy) {
                root._choosing = true;
            } else if (root._choosing) {
                root._choosing = false;
                root.close();
            }
        }
        function onDone(snack, stored) {
            const at = root.snackContext;
            if (at) {
                if (stored)
                    QSnack.showNote(at, snack);
                else
                    QSnack.showDone(at, snack);
            }
            root.chosen();
        }
    }
}
