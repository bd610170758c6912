import QtQuick
import Quelbor.Kit
import Quelbor.App

// One bubble of a conversation: the user's own at the end side (the left in
// right-to-left), the other side's at the start; no wider than `widthShare` of
// the row. Its content (sender line, body, extras) goes in as children.
Item {
    id: root

    property bool mine: false
    property real widthShare: 0.82
    default property alias content: column.data

    readonly property var colors: AppPaletteContext.colors
    readonly property real maxWidth: width * widthShare
    readonly property real natural: {
        let w = 0;
        for (let i = 0; i < column.children.length; ++i)
            w = Math.max(w, column.children[i].implicitWidth);
        return w;
    }

    width: parent ? parent.width : 0
    implicitHeight: box.height

    Rectangle {
        id: box
        anchors.right: root.mine ? parent.right : undefined
        anchors.left: root.mine ? undefined : parent.left
        width: Math.min(root.maxWidth, root.natural + 28)
        height: column.implicitHeight + 24
        radius: 16
        color: root.mine ? AppTheme.alpha(root.colors.brand, 0.10) : root.colors.surface
        border.width: 1
        border.color: root.mine ? AppTheme.alpha(root.colors.accent, 0.22) : root.colors.border

        Column {
            id: column
            x: 14
            y: 12
            width: parent.width - 28
            spacing: 6
        }
    }
}
