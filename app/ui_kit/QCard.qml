import QtQuick
import QtQuick.Templates as T
import Quelbor.Kit

// The rounded card every screen is made of. Its content takes the card's inner
// width; set `tap` (a function) to make it pressable.
QPressable {
    id: root

    default property alias cardContent: body.data
    property real insets: 16
    property real horizontalInsets: insets
    property real verticalInsets: insets
    property bool highlighted: false
    property bool raised: true

    pressScale: 0.975
    haptic: true

    T.Control {
        id: card
        anchors.fill: parent
        leftPadding: root.horizontalInsets
        rightPadding: root.horizontalInsets
        topPadding: root.verticalInsets
        bottomPadding: root.verticalInsets
        implicitWidth: body.implicitWidth + leftPadding + rightPadding
        implicitHeight: body.implicitHeight + topPadding + bottomPadding

        readonly property var colors: AppPaletteContext.colors
        readonly property color topColor: AppTheme.mix(colors.surface, colors.sheen, AppTheme.isDark ? 0.035 : 0.55)

        background: Item {
            QShadow {
                cornerRadius: 20
                shadows: Shadows.resting(AppTheme.isDark)
                opacity: root.raised ? 1 : 0
                visible: opacity > 0
                Behavior on opacity  {
                    NumberAnimation {
                        duration: Motion.of(200)
                        easing.type: Easing.BezierSpline
                        easing.bezierCurve: Motion.easeOutCubic
                    }
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: 20
                gradient: Gradient {
                    GradientStop {
                        position: 0
                        color: card.topColor
                        Behavior on color  {
                            ColorAnimation {
                                duration: Motion.of(200)
                                easing.type: Easing.BezierSpline
                                easing.bezierCurve: Motion.easeOutCubic
                            }
                        }
                    }
                    GradientStop {
                        position: 0.62
                        color: card.colors.surface
                        Behavior on color  {
                            ColorAnimation {
                                duration: Motion.of(200)
                                easing.type: Easing.BezierSpline
                                easing.bezierCurve: Motion.easeOutCubic
                            }
                        }
                    }
                }
                border.width: 1
                border.color: root.highlighted ? AppTheme.alpha(card.colors.accent, 0.5) : card.colors.border
                Behavior on border.color  {
                    ColorAnimation {
                        duration: Motion.of(200)
                        easing.type: Easing.BezierSpline
                        easing.bezierCurve: Motion.easeOutCubic
                    }
                }
            }
        }

        contentItem: Item {
            id: body
            implicitWidth: {
                let w = 0;
                for (let i = 0; i < children.length; ++i)
                    w = Math.max(w, children[i].implicitWidth);
                return w;
            }
            implicitHeight: {
                let h = 0;
                for (let i = 0; i < children.length; ++i)
                    h = Math.max(h, children[i].implicitHeight);
                return h;
            }
            onChildrenChanged: {
                for (let i = 0; i < children.length; ++i) {
                    const c = children[i];
                    c.width = Qt.binding(() => body.width);
                    c.height = Qt.binding(() => c.implicitHeight);
                }
            }
        }
    }
}
