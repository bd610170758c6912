import QtQuick
import Quelbor.Kit
import Quelbor.Core
import Quelbor.App

// Stands in for the desktop shell: a plain pane of the five branches and their
// pages, each branch kept alive with the top of its own stack.
Item {
    id: shell

    readonly property var colors: AppPaletteContext.colors
    readonly property var branchLabels: ["خانه", "مسیر ویژه", "سرویس‌ها", "اشتراک", "حساب"]

    Column {
        id: pane
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        width: 200
        padding: 12
        spacing: 4

        Repeater {
            model: 5
            QButton {
                required property int index
                width: pane.width - 24
                variant: AppRouter.branch === index ? "filled" : "text"
                label: shell.branchLabels[index]
                run: function () { AppRouter.goBranch(index, AppRouter.branch === index) }
            }
        }
        QButton {
            width: pane.width - 24
            variant: "outlined"
            visible: AppRouter.canPop
            label: "بازگشت"
            run: function () { AppRouter.pop() }
        }
    }

    Item {
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: pane.right
        anchors.right: parent.right

        Repeater {
            model: 5
            RoutePageLoader {
                required property int index
                anchors.fill: parent
                visible: AppRouter.branch === index
                readonly property var stack: AppRouter.stacks[index] || []
                routePage: stack.length > 0 ? stack[stack.length - 1] : ({})
            }
        }
    }
}
