import QtQuick
import Quelbor.Kit
import Quelbor.Core
import Quelbor.App

// Stands in for the desktop frame: backdrop, a plain title bar with the window
// buttons, and the routed content (top-level page or the shell).
Item {
    id: frame

    property real textScale: 1
    readonly property var colors: AppPaletteContext.colors

    Rectangle {
        anchors.fill: parent
        color: frame.colors.background
    }

    Item {
        id: titleBar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 40

        DragHandler {
            target: null
            onActiveChanged: if (active && frame.Window.window) frame.Window.window.startSystemMove()
        }
        QText {
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.leftMargin: 16
            textStyle: AppTheme.text.titleSmall
            text: "Quelbor DNS"
        }
        Row {
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            anchors.rightMargin: 8
            spacing: 4
            QButton {
                variant: "text"
                expand: false
                label: "–"
                run: function () { if (frame.Window.window) frame.Window.window.showMinimized() }
            }
            QButton {
                variant: "text"
                expand: false
                label: "×"
                run: function () { if (frame.Window.window) frame.Window.window.close() }
            }
        }
    }

    Item {
        anchors.top: titleBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        RoutePageLoader {
            anchors.fill: parent
            active: !AppRouter.inShell
            routePage: AppRouter.topPage
        }
        DesktopShellPlaceholder {
            anchors.fill: parent
            visible: AppRouter.inShell
        }
    }
}
