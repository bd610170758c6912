import QtQuick

// A column with a fixed `gap` between its children, each stretched across its width.
//   gap (spacing)
Item {
    id: root
    default property alias content: column.data
    property real gap: 12

    implicitWidth: {
        let w = 0;
        for (let i = 0; i < column.children.length; ++i)
            w = Math.max(w, column.children[i].implicitWidth);
        return w;
    }
    implicitHeight: column.height

    Column {
        id: column
        width: root.width
        spacing: root.gap
        onChildrenChanged: {
            for (let i = 0; i < children.length; ++i) {
                const c = children[i];
                if (!(c instanceof Repeater))
                    c.width = Qt.binding(() => column.width);
            }
        }
    }
}
