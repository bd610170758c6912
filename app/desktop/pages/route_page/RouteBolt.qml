import QtQuick
import Quelbor.Kit
import Quelbor.Desk

// The bolt of the state banner and the offer: a tinted square whose band
// sweeps across it while active.
Item {
    id: bolt

    property bool active: false
    property color tint: "transparent"
    readonly property real phase: sweep.progress

    width: 52
    height: 52
    // The glow lies outside the clipped square.
    QShadow {
        objectName: "boltGlow"
        visible: bolt.active
        cornerRadius: 14
        shadows: DeskTheme.shadow(AppTheme.alpha(bolt.tint, 0.35), 0, 0, 20)
    }
    Rectangle {
        anchors.fill: parent
        radius: 14
        clip: true
        color: AppTheme.alpha(bolt.tint, bolt.active ? 0.18 : 0.10)
        Rectangle {
            // The band's centre line runs from 3v - 1.5 at the top edge to
            // 3v - 0.5 at the bottom (alignment units, -1 left, +1 right):
            // tilted by atan(1/2) and centred at 1.5 v of the width. Over
            // the square's 18 % it peaks at 45 %.
            objectName: "boltBand"
            property bool decorative: true
            width: bolt.width * 0.5
            height: bolt.height * 2
            y: -bolt.height / 2
            x: 1.5 * bolt.phase * bolt.width - width / 2
            rotation: -26.565
            visible: bolt.active
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop {
                    position: 0
                    color: "transparent"
                }
                GradientStop {
                    position: 0.5
                    color: AppTheme.alpha(bolt.tint, 0.33)
                }
                GradientStop {
                    position: 1
                    color: "transparent"
                }
            }
        }
    }
    QGlyph {
        anchors.centerIn: parent
        width: 30
        height: 30
        name: "bolt"
        color: bolt.tint
    }
    // On the window's step clock, 15 steps a second: the band moves
    // about 2.3 pixels a step.
    StepMotion {
        id: sweep
        running: bolt.active
        period: 2200
        step: 66
    }
}
