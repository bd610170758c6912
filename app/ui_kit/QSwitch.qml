import QtQuick
import QtQuick.Templates as T
import Quelbor.Kit

// The theme's switch: brand track with a dark thumb when on; a raised track
// with a muted thumb and a hairline outline when off.
//   trackColor, thumbColor: the colours when on (brand and on-brand by default)
//   dimmed: drawn as unavailable (by default when disabled)
T.Switch {
    id: root
    readonly property var colors: AppPaletteContext.colors
    property color trackColor: colors.brand
    property color thumbColor: colors.onBrand
    property bool dimmed: !enabled

    implicitWidth: 52
    implicitHeight: 32
    padding: 0
    focusPolicy: Qt.TabFocus

    indicator: Rectangle {
        width: 52
        height: 32
        radius: 16
        opacity: root.dimmed ? 0.5 : 1
        color: root.checked ? root.trackColor : root.colors.surfaceRaised
        border.width: 2
        border.color: root.checked ? root.trackColor : root.colors.border
        QFocusRing {
            shown: root.activeFocus
            radius: 18
        }
        Behavior on color  {
            ColorAnimation {
                duration: Motion.of(200)
            }
        }

        Rectangle {
            property real d: root.checked ? 24 : 16
            width: d
            height: d
            radius: d / 2
            y: (parent.height - d) / 2
            // The thumb sits at the end side when on (mirrored in right-to-left).
            readonly property bool onRight: root.checked !== root.mirrored
            readonly property real gap: root.checked ? 4 : 8
            x: onRight ? parent.width - d - gap : gap
            color: root.checked ? root.thumbColor : root.colors.textMuted
            Behavior on x  {
                NumberAnimation {
                    duration: Motion.of(200)
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: Motion.easeOutCubic
                }
            }
            Behavior on d  {
                NumberAnimation {
                    duration: Motion.of(200)
                }
            }
        }
    }
    contentItem: Item {
    }
}
