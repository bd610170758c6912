import QtQuick
import Quelbor.Kit

// The box of the kit's fields: the raised surface with a hairline border that
// takes `ringColor` (and `ringWidth`) while `focused` and the danger colour
// while `invalid`; the colour fades in `ringDuration` ms. QTextField draws it;
// a multi-line field sets it as its background.
//   focused, invalid, fill, borderWidth, ringColor, ringWidth, ringDuration
Rectangle {
    id: frame

    readonly property var colors: AppPaletteContext.colors
    property bool focused: false
    property bool invalid: false
    property color fill: colors.surfaceRaised
    property real borderWidth: 1
    property color ringColor: colors.accent
    property real ringWidth: 1.5
    property int ringDuration: 120

    radius: 14
    color: fill
    border.width: invalid || focused ? ringWidth : borderWidth
    border.color: invalid ? colors.danger : focused ? ringColor : colors.border
    Behavior on border.color  {
        ColorAnimation {
            duration: Motion.of(frame.ringDuration)
        }
    }
}
