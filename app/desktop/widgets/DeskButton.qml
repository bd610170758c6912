import QtQuick
import Quelbor.Kit
import Quelbor.Desk

// The desktop button.
//   label      text, may be empty
//   run        function called on a tap; none (or busy) disables the button
//   icon       optional kit glyph name, shown before the label
//   leading    optional Component drawn instead of the kit glyph (another
//              glyph set); it gets `size` and `color` set
//   kind       DeskButtonKind.accent, .standard (default) or .subtle
//   busy       shows a spinner instead of the icon and disables the button
//   color      optional colour (accent: the fill, brand green by default;
//              subtle: the content)
//   large      44 px high instead of 34
//   tooltip    optional; also the spoken name when the label is empty
Item {
    id: root

    property string label: ""
    property var run: null
    property string icon: ""
    property Component leading: null
    property string kind: DeskButtonKind.standard
    property bool busy: false
    property var color: undefined
    property bool large: false
    property string tooltip: ""

    readonly property bool active: typeof run === "function" && !busy
    readonly property bool hovered: hover.hovered
    readonly property bool pressed: hover.pressed && active
    readonly property var look: DeskTheme.buttonLook(kind, active, hovered, pressed, color, AppPaletteContext.colors, DeskTheme.look)
    readonly property bool hasLead: busy || icon !== "" || leading !== null

    implicitWidth: row.implicitWidth + 2 * (large ? 20 : 14)
    implicitHeight: large ? 44 : 34
    Behavior on implicitHeight  {
        NumberAnimation {
            duration: Motion.of(150)
        }
    }

    activeFocusOnTab: active
    Accessible.role: Accessible.Button
    Accessible.name: label !== "" ? label : tooltip
    Accessible.focusable: active
    Accessible.onPressAction: if (root.active)
        root.run() // qmllint disable type
    Keys.onPressed: event => {
        if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter && event.key !== Qt.Key_Space)
            return;
        event.accepted = true;
        if (root.active && !event.isAutoRepeat)
            root.run();
    }

    Hover {
        id: hover
        anchors.fill: parent
        cursor: root.active ? Qt.PointingHandCursor : Qt.ForbiddenCursor
        tap: () => {
            if (root.active)
                root.run();
        }

        Item {
            id: body
            objectName: "buttonBody"
            anchors.fill: parent
            scale: root.pressed ? 0.97 : 1
            Behavior on scale  {
                NumberAnimation {
                    duration: Motion.of(110)
                }
            }

            QShadow {
                cornerRadius: 8
                shadows: DeskTheme.shadow(root.look.glow, 0, 4, 18)
                opacity: root.look.glow.a > 0 ? 1 : 0
                visible: opacity > 0
                Behavior on opacity  {
                    NumberAnimation {
                        duration: Motion.of(150)
                    }
                }
            }
            Rectangle {
                objectName: "fill"
                anchors.fill: parent
                radius: 8
                color: root.look.fill
                border.width: root.look.border.a > 0 ? 1 : 0
                border.color: root.look.border
                Behavior on color  {
                    ColorAnimation {
                        duration: Motion.of(150)
                    }
                }
            }
            Rectangle {
                // Keyboard focus: the theme's focus colour over the fill.
                objectName: "focusFill"
                anchors.fill: parent
                radius: 8
                color: DeskTheme.look.focus
                visible: root.activeFocus && root.active
                QFocusRing {
                    shown: parent.visible
                }
            }
            Row {
                id: row
                anchors.centerIn: parent
                spacing: root.hasLead && root.label !== "" ? 8 : 0
                QSpinner {
                    visible: root.busy
                    width: 16
                    height: 16
                    strokeWidth: 2
                    color: root.look.content
                    anchors.verticalCenter: parent.verticalCenter
                }
                Loader {
                    active: root.leading !== null
                    visible: !root.busy
                    sourceComponent: root.leading
                    anchors.verticalCenter: parent.verticalCenter
                    onLoaded: {
                        item.size = Qt.binding(() => root.large ? 20 : 17);
                        item.color = Qt.binding(() => root.look.content);
                    }
                }
                QGlyph {
                    visible: !root.busy && root.icon !== "" && root.leading === null
                    name: root.icon
                    size: root.large ? 20 : 17
                    width: size
                    height: size
                    color: root.look.content
                    anchors.verticalCenter: parent.verticalCenter
                }
                QText {
                    objectName: "label"
                    visible: root.label !== ""
                    text: root.label
                    textStyle: AppTheme.text.labelLarge.withSize(root.large ? 15 : 14).withWeight(600).withHeight(1.2).withColor(root.look.content)
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
    }

    DeskToolTip {
        text: root.tooltip
        visible: root.tooltip !== "" && root.hovered
    }
}
