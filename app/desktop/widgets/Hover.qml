import QtQuick
import Quelbor.Kit

// Tells its content whether the pointer is over it and whether a button is
// held on it. Pointer movement reaches only `move`; the flags change on enter,
// leave, down, up and cancel. Leaving clears both.
//   hovered, pressed (read)   the two flags
//   cursor                    the pointer's shape over the region
//   pressable                 false: presses pass through (no pressed flag, no tap)
//   tap                       optional function called on a tap
//   signal move(position)     the pointer in the region's coordinates, null when it leaves
Item {
    id: root

    default property alias content: holder.data
    property int cursor: Qt.ArrowCursor
    property bool pressable: true
    property var tap: null
    readonly property bool hovered: hover.hovered
    readonly property bool pressed: press.pressed && hover.hovered
    signal move(var position)

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    HoverHandler {
        id: hover
        cursorShape: root.cursor
        onHoveredChanged: root.move(hovered ? point.position : null)
        onPointChanged: if (hovered)
            root.move(point.position)
    }
    TapHandler {
        id: press
        enabled: root.pressable
        gesturePolicy: TapHandler.WithinBounds
        onTapped: if (typeof root.tap === "function")
            root.tap() // qmllint disable type
    }
    Item {
        id: holder
        anchors.fill: parent
    }
}
