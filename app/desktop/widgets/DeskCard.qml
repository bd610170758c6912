import QtQuick
import Quelbor.Kit
import Quelbor.Desk

// The desktop page card. Its content takes the inner width.
//   tap                 optional function: the card lifts under the pointer, shows the
//                       hand cursor, takes keyboard focus and also runs on Enter or
//                       Space (on the press and on each of its repeats)
//   label               what a screen reader says for a tappable card (the text read on it)
//   insets              inner spacing on every side (horizontalInsets, verticalInsets
//                       for 22 × 18)
//   tint                optional colour for the border, top gradient and glow
//   radius              corner radius (14 or 20 on the pages)
Item {
    id: root

    default property alias content: body.data
    property var tap: null
    property string label: ""
    property real insets: 20
    property real horizontalInsets: insets
    property real verticalInsets: insets
    property var tint: undefined
    property real radius: 14

    readonly property var colors: AppPaletteContext.colors
    readonly property bool dark: AppTheme.isDark
    readonly property bool interactive: typeof tap === "function"
    readonly property bool hasTint: tint !== undefined && tint !== null
    readonly property bool hovered: hover.hovered
    readonly property bool lifted: interactive && hovered && !Motion.stillness
    readonly property bool focusShown: interactive && activeFocus
    readonly property int lift: Motion.of(220)

    implicitWidth: body.implicitWidth + 2 * horizontalInsets
    implicitHeight: body.implicitHeight + 2 * verticalInsets

    activeFocusOnTab: interactive
    Accessible.role: interactive ? Accessible.Button : Accessible.NoRole
    Accessible.name: label
    Accessible.focusable: interactive
    Accessible.onPressAction: if (root.interactive)
        root.tap() // qmllint disable type
    Keys.onPressed: event => {
        if (!root.interactive)
            return;
        if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter && event.key !== Qt.Key_Space)
            return;
        event.accepted = true;
        root.tap();
    }

    Hover {
        id: hover
        anchors.fill: parent
        cursor: root.interactive ? Qt.PointingHandCursor : Qt.ArrowCursor
        pressable: root.interactive
        tap: () => {
            if (root.interactive)
                root.tap();
        }
        onMove: position => {
            if (position)
                glow.position = position;
        }
        onHoveredChanged: {
            fadeIn.stop();
            if (hovered)
                fadeIn.start();
            else
                glow.opacity = 0;
        }

        Item {
            id: card
            objectName: "cardBody"
            anchors.fill: parent
            transform: Translate {
                y: root.lifted ? -2 : 0
                Behavior on y  {
                    NumberAnimation {
                        duration: root.lift
                        easing.type: Easing.BezierSpline
                        easing.bezierCurve: Motion.easeOutCubic
                    }
                }
            }
            scale: hover.pressed && root.interactive ? 0.985 : 1
            Behavior on scale  {
                NumberAnimation {
                    duration: Motion.of(140)
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: Motion.easeOut
                }
            }

            QShadow {
                // Shadows fall outside the card on purpose.
                property bool decorative: true
                cornerRadius: root.radius
                shadows: DeskTheme.shadow(AppTheme.alpha("black", root.dark ? 0.28 : 0.05), 0, 4, 16)
                opacity: root.lifted ? 0 : 1
                Behavior on opacity  {
                    NumberAnimation {
                        duration: root.lift
                    }
                }
            }
            QShadow {
                property bool decorative: true
                cornerRadius: root.radius
                shadows: DeskTheme.shadow(AppTheme.alpha("black", root.dark ? 0.42 : 0.10), 0, 10, 28)
                opacity: root.lifted ? 1 : 0
                visible: opacity > 0
                Behavior on opacity  {
                    NumberAnimation {
                        duration: root.lift
                    }
                }
            }
            Item {
                // The tint's glow is 6 px smaller than the card on every side.
                anchors.fill: parent
                anchors.margins: 6
                visible: root.hasTint
                z: -1
                QShadow {
                    property bool decorative: true
                    cornerRadius: Math.max(0, root.radius - 6)
                    shadows: root.hasTint ? DeskTheme.shadow(AppTheme.alpha(root.tint, root.dark ? 0.10 : 0.08), 0, 0, 40) : []
                }
            }
            Rectangle {
                objectName: "cardSurface"
                anchors.fill: parent
                radius: root.radius
                color: root.colors.surface
                gradient: root.hasTint ? tintGradient : null
                border.width: root.focusShown ? 2 : 1
                border.color: root.focusShown ? root.colors.accent : root.hasTint ? AppTheme.alpha(root.tint, root.hovered ? 0.55 : 0.38) : root.hovered ? AppTheme.alpha(root.colors.textMuted, 0.35) : root.colors.border
                Behavior on border.color  {
                    ColorAnimation {
                        duration: root.lift
                    }
                }
                Gradient {
                    id: tintGradient
                    GradientStop {
                        position: 0
                        color: root.hasTint ? DeskTheme.over(AppTheme.alpha(root.tint, root.dark ? 0.12 : 0.10), root.colors.surface) : root.colors.surface
                    }
                    GradientStop {
                        position: 0.7
                        color: root.colors.surface
                    }
                }
            }
            Item {
                // The content, clipped to the card.
                anchors.fill: parent
                anchors.margins: 1
                clip: true
                Reveal {
                    id: glow
                    objectName: "glow"
                    anchors.fill: parent
                    radius: Math.max(0, root.radius - 1)
                    visible: !Motion.stillness && opacity > 0
                    color: AppTheme.alpha(root.hasTint ? root.tint : root.colors.text, root.dark ? 0.07 : 0.10)
                    opacity: 0
                    // Fades in on entry, vanishes at once on leaving.
                    NumberAnimation {
                        id: fadeIn
                        target: glow
                        property: "opacity"
                        running: false
                        to: 1
                        duration: Motion.of(250)
                    }
                }
            }
            Item {
                id: body
                x: root.horizontalInsets
                y: root.verticalInsets
                width: root.width - 2 * root.horizontalInsets
                height: root.height - 2 * root.verticalInsets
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
                    }
                }
            }
        }
    }
}
