import QtQuick
import Quelbor.Kit
import Quelbor.Desk

// One feature row of the home hero: the icon box (or a leading view), the
// title with a pulsing dot while active, the subtitle, and a trailing view.
//   icon, leading (Item, replaces the icon box), color, title, subtitle,
//   active, trailing (Item), tap (optional function)
Item {
    id: root

    property string icon: ""
    property Item leading: null
    property color color: AppPaletteContext.colors.accent
    property string title: ""
    property string subtitle: ""
    property bool active: false
    property Item trailing: null
    property var tap: null

    readonly property var colors: AppPaletteContext.colors
    readonly property bool dark: AppTheme.isDark
    readonly property bool tappable: typeof tap === "function"
    readonly property bool lit: tappable && hover.hovered

    implicitHeight: Math.max(40, texts.implicitHeight, trailingSlot.height) + 2 * 14
    activeFocusOnTab: tappable
    Accessible.role: tappable ? Accessible.Button : Accessible.NoRole
    // Named by what it shows: a switch inside (the route's) is named by the
    // title alone, and the two are told apart.
    Accessible.name: subtitle !== "" ? title + " — " + subtitle : title
    Accessible.onPressAction: if (root.tappable)
        root.tap() // qmllint disable type
    Keys.onPressed: event => {
        if (!root.tappable)
            return;
        if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter && event.key !== Qt.Key_Space)
            return;
        event.accepted = true;
        if (!event.isAutoRepeat)
            root.tap();
    }

    onLeadingChanged: if (leading)
        leading.parent = leadSlot
    onTrailingChanged: if (trailing)
        trailing.parent = trailingSlot

    Hover {
        id: hover
        anchors.fill: parent
        cursor: root.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
        pressable: root.tappable
        tap: () => {
            if (root.tappable)
                root.tap();
        }

        Rectangle {
            anchors.fill: parent
            radius: 14
            color: root.lit ? DeskTheme.look.fillHover : DeskTheme.look.fill
            border.width: root.activeFocus ? 2 : 1
            border.color: root.activeFocus ? root.colors.accent : root.active ? AppTheme.alpha(root.color, 0.35) : root.colors.border
            Behavior on color  {
                ColorAnimation {
                    duration: Motion.of(180)
                }
            }
            Behavior on border.color  {
                ColorAnimation {
                    duration: Motion.of(180)
                }
            }
        }
    }

    Item {
        id: leadSlot
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: root.leading ? root.leading.implicitWidth : 40
        height: root.leading ? root.leading.implicitHeight : 40

        Item {
            anchors.fill: parent
            visible: !root.leading
            QShadow {
                cornerRadius: 10
                visible: root.active
                shadows: DeskTheme.shadow(AppTheme.alpha(root.color, 0.35), 0, 0, 16)
            }
            Rectangle {
                anchors.fill: parent
                radius: 10
                color: AppTheme.alpha(root.color, root.active ? 0.20 : 0.08)
                Behavior on color  {
                    ColorAnimation {
                        duration: Motion.of(400)
                    }
                }
            }
            QGlyph {
                anchors.centerIn: parent
                name: root.icon
                size: 20
                width: 20
                height: 20
                color: root.active ? root.color : root.colors.textMuted
                Behavior on color  {
                    ColorAnimation {
                        duration: Motion.of(400)
                    }
                }
            }
        }
    }

    Column {
        id: texts
        anchors.left: leadSlot.right
        anchors.leftMargin: 12
        anchors.right: trailingSlot.left
        anchors.rightMargin: root.trailing ? 12 : 0
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Row {
            spacing: 6
            width: parent.width
            QText {
                width: Math.min(implicitWidth, parent.width - (dot.visible ? dot.width + 6 : 0))
                elide: Text.ElideRight
                text: root.title
                textStyle: AppTheme.text.titleSmall.withSize(14).withWeight(700).withHeight(1.3).withColor(root.colors.text)
                anchors.verticalCenter: parent.verticalCenter
            }
            PulseDot {
                id: dot
                visible: root.active
                color: root.color
                size: 6
                pulse: true
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        QText {
            width: parent.width
            elide: Text.ElideRight
            text: root.subtitle
            textFormat: Text.PlainText
            textStyle: AppTheme.text.bodySmall.withSize(12).withHeight(1.45).withColor(root.colors.textSecondary)
        }
    }

    Item {
        id: trailingSlot
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: root.trailing ? root.trailing.implicitWidth : 0
        height: root.trailing ? root.trailing.implicitHeight : 0
    }
}
