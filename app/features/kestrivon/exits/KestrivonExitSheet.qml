import QtQuick
import QtQuick.Templates as T
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// The exit picker over the window: a dialog on a window at least 760 wide,
// else a sheet from the bottom edge. Opening asks the shared route status
// again; it closes once a choice has been handled (which reloads that status)
// and tells the outcome in a snack. Made on demand, it goes when closed.
// `snackContext` is the view that shows the snack.
T.Popup {
    id: root

    property Item snackContext: null
    signal chosen

    onAboutToShow: KestrivonPicker.showKestrivonExitPicker(windowWidth)
    readonly property var colors: AppPaletteContext.colors
    readonly property real windowWidth: parent ? parent.width : 0
    readonly property bool dialog: KestrivonPicker.usesDialog(windowWidth)
    property bool _choosing: false

    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    padding: 0
    width: dialog ? Math.min(720, windowWidth - 48) : Math.min(560, windowWidth)
    height: Math.min(panel.implicitHeight + (dialog ? 0 : 24), (parent ? parent.height : 600) * 0.86)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (dialog ? (parent.height - height) / 2 : parent.height - height) : 0

    enter: Transition {
        NumberAnimation {
            property: "opacity"
            from: 0
            to: 1
            duration: Motion.of(160)
        }
    }
    exit: Transition {
        NumberAnimation {
            property: "opacity"
            from: 1
            to: 0
            duration: Motion.of(120)
        }
    }
    T.Overlay.modal: Rectangle {
        color: AppPaletteContext.colors.scrim
    }
    onClosed: destroy()

    background: Rectangle {
        color: root.colors.surface
        radius: 20
        border.width: 1
        border.color: root.colors.border
        Rectangle {
            visible: !root.dialog
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
            width: 36
            height: 4
            radius: 2
            color: AppTheme.alpha(root.colors.textMuted, 0.5)
        }
    }
    contentItem: Flickable {
        clip: true
        contentWidth: width
        contentHeight: panel.implicitHeight + (root.dialog ? 0 : 24)
        KestrivonExitPanel {
            id: panel
            y: root.dialog ? 0 : 24
            width: parent.width
            dialog: root.dialog
            onCloseRequested: root.close()
        }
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
