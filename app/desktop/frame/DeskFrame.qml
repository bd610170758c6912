import QtQuick
import Quelbor.Kit
import Quelbor.Core
import Quelbor.App
import Quelbor.Features

// Around every screen: the mood backdrop, the title bar, the routed content
// (a top-level page, or the desktop shell inside the branches) and the
// command palette over everything.
Item {
    id: frame

    property real textScale: 1

    DeskBackdrop {
        objectName: "deskBackdrop"
        anchors.fill: parent
        mood: DeskShell.mood
    }

    DeskTitleBar {
        id: titleBar
        objectName: "deskTitleBar"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        inApp: DeskShell.inApp
    }

    Item {
        anchors.top: titleBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        PageLoader {
            anchors.fill: parent
            active: !AppRouter.inShell
            routePage: AppRouter.topPage
        }
        DesktopShell {
            objectName: "desktopShell"
            anchors.fill: parent
            visible: AppRouter.inShell
        }
    }

    CommandPalette {
        objectName: "commandPalette"
        anchors.fill: parent
        z: 10
    }
}
