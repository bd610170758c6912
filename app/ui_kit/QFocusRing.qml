import QtQuick
import Quelbor.Kit

// The keyboard focus drawn around a control: a ring of 2 px in the accent
// colour, 2 px outside its box. A child of the control, filling it; `shown`
// follows the control's focus, `radius` its corners plus the gap.
//   shown, radius
Rectangle {
    property bool shown: false
    readonly property bool decorative: true
    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: -2
    visible: shown
    radius: 10
    color: "transparent"
    border.width: 2
    border.color: AppPaletteContext.colors.accent
}
