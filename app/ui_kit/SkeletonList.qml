import QtQuick
import Quelbor.Kit

// `count` skeleton blocks of `blockHeight`, each followed by a 12 px gap.
Column {
    id: root
    property int count: 3
    property real blockHeight: 76

    width: parent ? parent.width : implicitWidth
    Repeater {
        model: root.count
        Item {
            // qmllint disable unqualified
            width: root.width
            height: root.blockHeight + 12
            Skeleton {
                width: parent.width
                height: root.blockHeight
            }
            // qmllint enable unqualified
        }
    }
}
