import QtQuick
import Quelbor.Kit

// A loading block of the home cards: a bright band sweeps across the hairline
// colour once every 1.4 s.
//   height (96 or 92)
Rectangle {
    id: root

    readonly property color base: AppPaletteContext.colors.border
    readonly property color bright: Qt.rgba(base.r, base.g, base.b, Math.min(1, base.a * 2.2))
    property real phase
    // The band spans the block's width, starting at 1.5 × phase of it.
    readonly property real start: 1.5 * phase

    function _at(x) {
        const d = x - start;
        if (d <= 0 || d >= 1)
            return base;
        const t = 1 - Math.abs(d - 0.5) / 0.5;
        return Qt.rgba(base.r + (bright.r - base.r) * t, base.g + (bright.g - base.g) * t, base.b + (bright.b - base.b) * t, base.a + (bright.a - base.a) * t);
    }
    function _clamp(x) {
        return Math.max(0, Math.min(1, x));
    }

    implicitHeight: 96
    radius: 8
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop {
            position: 0
            color: root._at(0)
        }
        GradientStop {
            position: root._clamp(root.start)
            color: root._at(root._clamp(root.start))
        }
        GradientStop {
            position: root._clamp(root.start + 0.5)
            color: root._at(root._clamp(root.start + 0.5))
        }
        GradientStop {
            position: root._clamp(root.start + 1)
            color: root._at(root._clamp(root.start + 1))
        }
        GradientStop {
            position: 1
            color: root._at(1)
        }
    }

    NumberAnimation on phase  {
        from: 0
        to: 1
        duration: 1400
        loops: Animation.Infinite
        running: root.Seen.seen && !Motion.stillness
    }
}
