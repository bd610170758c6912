import QtQuick
import Quelbor.Kit

// A column whose children enter one after another (index i waits i × 55 ms),
// each stretched across the column's width.
Column {
    id: root

    default property list<Item> items
    property bool animate: true
    property real offset: 0.06

    Repeater {
        model: root.items.length
        QEntrance {
            // qmllint disable unqualified
            width: root.width
            index: model.index
            offset: root.offset
            animate: root.animate
            child: root.items[model.index]
            // qmllint enable unqualified
        }
    }
}
