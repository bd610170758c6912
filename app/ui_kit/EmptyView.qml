import QtQuick
import Quelbor.Kit

// Nothing to show yet: an icon, a title, a message and an optional action.
Item {
    id: root
    property string icon: "inbox"
    property string title: ""
    property string message: ""
    property Item action: null

    width: parent ? parent.width : implicitWidth
    implicitWidth: column.implicitWidth + 32
    implicitHeight: column.implicitHeight + 64

    Column {
        id: column
        x: 16
        y: 32
        width: parent.width - 32
        QGlyph {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.icon
            size: 40
            color: AppPaletteContext.colors.textMuted
        }
        Item {
            width: 1
            height: 16
        }
        QText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textStyle: AppTheme.text.titleSmall
            text: root.title
        }
        Item {
            width: 1
            height: 8
        }
        QText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textStyle: AppTheme.text.bodySmall.withColor(AppPaletteContext.colors.textSecondary)
            text: root.message
        }
        Item {
            width: 1
            height: root.action ? 24 : 0
        }
        Item {
            id: actionSlot
            anchors.horizontalCenter: parent.horizontalCenter
            width: root.action ? Math.min(root.action.implicitWidth, column.width) : 0
            height: root.action ? root.action.implicitHeight : 0
        }
    }
    onActionChanged: if (action) {
        action.parent = actionSlot;
        action.anchors.centerIn = actionSlot;
    }
}
