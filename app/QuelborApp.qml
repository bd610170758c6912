import QtQuick
import QtQuick.Window
import Quelbor.Kit
import Quelbor.Desk
import Quelbor.Core
import Quelbor.App

// The root view: one frameless window, right to left, with the desktop frame
// around whatever the router shows.
Window {
    id: window

    // Everything in the window reads right to left: the frame and, in the
    // window's overlay beside it, every sheet, dialog, menu and tooltip.
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    // The application, given as the window is made (null where a test makes it).
    property RootView rootView: null
    readonly property bool dark: rootView ? rootView.dark : true

    visible: false
    width: 1100
    height: 720
    title: "Quelbor DNS"
    flags: Qt.Window | Qt.FramelessWindowHint
    color: "transparent"

    Binding {
        target: AppTheme
        property: "current"
        value: window.dark ? DeskTheme.dark : DeskTheme.light
    }

    // Every screen's QSnack.show* finds this host above it.
    QSnackHost {
        objectName: "rootSnackHost"
        anchors.fill: parent

        DeskFrame {
            anchors.fill: parent
            textScale: window.rootView ? window.rootView.textScale : 1
        }
    }
}
