import QtQuick
import QtQuick.Layouts
import Quelbor.Kit

// A settings row in a card with a switch. A lock note (why it cannot change
// now) replaces the subtitle in the warning colour; busy shows a spinner. Only
// an enabled tile (neither locked nor busy) emits changed(newValue).
QCard {
    id: root

    property string title: ""
    property string subtitle: ""
    property string icon: ""
    property Item leading: null
    property bool value: false
    property bool busy: false
    property string lockNote: ""
    signal changed(bool value)

    readonly property bool locked: lockNote !== ""
    readonly property bool active: !locked && !busy
    readonly property var colors: AppPaletteContext.colors
    readonly property bool lit: value && !locked

    horizontalInsets: 16
    verticalInsets: 12
    highlighted: false
    raised: true
    tap: active ? () => root.changed(!root.value) : null
    // Read as a check box named by its title (and why it is locked).
    semanticLabel: locked ? title + " — " + lockNote : title
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: value

    RowLayout {
        spacing: 0

        Item {
            id: leadingSlot
            visible: root.leading !== null
            implicitWidth: root.leading ? root.leading.implicitWidth : 0
            implicitHeight: root.leading ? root.leading.implicitHeight : 0
        }
        Rectangle {
            objectName: "glyphTile"
            visible: root.leading === null && root.icon !== ""
            implicitWidth: 38
            implicitHeight: 38
            radius: 14
            color: root.lit ? AppTheme.alpha(root.colors.accent, 0.14) : AppTheme.alpha(root.colors.textMuted, 0.08)
            Behavior on color  {
                ColorAnimation {
                    duration: Motion.of(200)
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: Motion.easeOutCubic
                }
            }
            QGlyph {
                anchors.centerIn: parent
                name: root.icon
                size: 19
                color: root.lit ? root.colors.accent : root.colors.textMuted
                Behavior on color  {
                    ColorAnimation {
                        duration: Motion.of(200)
                        easing.type: Easing.BezierSpline
                        easing.bezierCurve: Motion.easeOutCubic
                    }
                }
            }
        }
        Item {
            visible: root.leading !== null || root.icon !== ""
            implicitWidth: 12
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            QText {
                objectName: "tileTitle"
                Layout.fillWidth: true
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                textStyle: root.locked ? AppTheme.text.titleSmall.withColor(root.colors.textSecondary) : AppTheme.text.titleSmall
                text: root.title
            }
            QText {
                objectName: "tileSubtitle"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                textStyle: AppTheme.text.bodySmall.withColor(root.locked ? root.colors.warning : root.colors.textSecondary)
                text: root.locked ? root.lockNote : root.subtitle
            }
        }
        Item {
            implicitWidth: 8
        }
        Item {
            implicitWidth: 52
            implicitHeight: 32
            QSpinner {
                objectName: "tileSpinner"
                anchors.centerIn: parent
                visible: root.busy
                width: 18
                height: 18
                strokeWidth: 2.2
            }
            // Only a picture of the value: the row is the one control (one Tab
            // stop, one check box), and a click on the switch is the row's.
            QSwitch {
                objectName: "tileSwitch"
                anchors.centerIn: parent
                visible: !root.busy
                checked: root.value
                enabled: false
                dimmed: !root.active
                Accessible.ignored: true
            }
        }
    }
    onLeadingChanged: if (leading)
        leading.parent = leadingSlot
}
