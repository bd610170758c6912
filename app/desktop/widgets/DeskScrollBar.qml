import QtQuick
import QtQuick.Templates as T
import Quelbor.Kit
import Quelbor.Desk

// The desktop scroll bar: a 4 px thumb that widens to 8 under the pointer,
// 3 px from the edge, in the muted colour at 45%.
T.ScrollBar {
    id: root

    readonly property real thickness: hovered || pressed ? 8 : 4
    padding: 3
    implicitWidth: orientation === Qt.Vertical ? thickness + 2 * padding : 100
    implicitHeight: orientation === Qt.Horizontal ? thickness + 2 * padding : 100
    minimumSize: 0.06
    visible: size < 1
    policy: T.ScrollBar.AsNeeded

    contentItem: Rectangle {
        objectName: "thumb"
        implicitWidth: root.thickness
        implicitHeight: root.thickness
        radius: 8
        color: DeskTheme.look.scrollThumb
        Behavior on implicitWidth  {
            NumberAnimation {
                duration: Motion.of(120)
            }
        }
        Behavior on implicitHeight  {
            NumberAnimation {
                duration: Motion.of(120)
            }
        }
    }
}
