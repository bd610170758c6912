import QtQuick
import Quelbor.Kit

// A circular progress spinner; it stands still under stillness.
SpinnerArc {
    id: root
    implicitWidth: 20
    implicitHeight: 20
    color: AppPaletteContext.colors.accent
    strokeWidth: 2.2

    NumberAnimation on phase  {
        from: 0
        to: 1
        duration: Motion.of(1400)
        loops: Animation.Infinite
        running: root.Seen.seen && !Motion.stillness
    }
}
