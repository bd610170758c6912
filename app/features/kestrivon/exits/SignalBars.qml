import QtQuick
import Quelbor.App
import Quelbor.Kit

// Four bars of ping quality, left to right whatever the text direction.
Row {
    id: root
    property int level: 0
    property color color: AppPaletteContext.colors.success
    property real barHeight: 14

    LayoutMirroring.enabled: false
    spacing: 2
    height: barHeight
    Repeater {
        model: 4
        Rectangle {
            // qmllint disable unqualified
            required property int index
            anchors.bottom: parent.bottom
            width: 3.5
            height: (0.34 + 0.22 * index) * root.barHeight
            radius: 1.5
            color: index < root.level ? root.color : AppPaletteContext.colors.border
            // qmllint enable unqualified
        }
    }
}
