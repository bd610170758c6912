import QtQuick
import Quelbor.Kit

// The fade of the kit's sheets and dialogs: in over 160 ms, out over 120 ms
// (none under reduced motion). One per popup:
// `readonly property QPopupTransitions fades: QPopupTransitions {}`, then
// `enter: fades.enter; exit: fades.exit`.
QtObject {
    readonly property Transition enter: Transition {
        NumberAnimation {
            property: "opacity"
            from: 0
            to: 1
            duration: Motion.of(160)
        }
    }
    readonly property Transition exit: Transition {
        NumberAnimation {
            property: "opacity"
            from: 1
            to: 0
            duration: Motion.of(120)
        }
    }
}
