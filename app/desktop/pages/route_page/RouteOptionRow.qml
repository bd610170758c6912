import QtQuick
import Quelbor.Kit
import Quelbor.Desk

// One setting of the route: icon, title, description and its switch. The
// row is the one control: a click anywhere on it (the switch too), Space or
// Enter asks for the other value, once.
Item {
    id: row

    property string icon: ""
    property string title: ""
    property string text: ""
    property bool value: false
    property color tint: "transparent"
    readonly property var colors: AppPaletteContext.colors
    signal changedTo(bool value)

    function flip() {
        row.changedTo(!row.value);
    }

    implicitHeight: Math.max(rowTexts.implicitHeight, 24) + 16
    activeFocusOnTab: true
    Accessible.role: Accessible.CheckBox
    Accessible.name: title
    Accessible.description: text
    Accessible.checkable: true
    Accessible.checked: value
    Accessible.focusable: true
    Accessible.onPressAction: flip()
    Accessible.onToggleAction: flip()
    Keys.onSpacePressed: event => {
        event.accepted = !event.isAutoRepeat;
        if (event.accepted)
            flip();
    }
    Keys.onReturnPressed: event => {
        event.accepted = !event.isAutoRepeat;
        if (event.accepted)
            flip();
    }

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: rowHover.hovered || row.activeFocus ? DeskTheme.look.fill : "transparent"
        border.width: row.activeFocus ? 1 : 0
        border.color: AppTheme.alpha(row.tint, 0.9)
        Behavior on color  {
            ColorAnimation {
                duration: Motion.of(150)
            }
        }
    }
    Hover {
        id: rowHover
        anchors.fill: parent
        cursor: Qt.PointingHandCursor
        tap: row.flip
    }
    QGlyph {
        id: rowGlyph
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        name: row.icon
        size: 20
        width: 20
        height: 20
        color: row.colors.textSecondary
    }
    Column {
        id: rowTexts
        anchors.left: rowGlyph.right
        anchors.leftMargin: 12
        anchors.right: rowSwitch.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        QText {
            width: parent.width
            wrapMode: Text.Wrap
            text: row.title
            textStyle: AppTheme.text.titleSmall.withSize(14).withWeight(600).withHeight(1.35).withColor(row.colors.text)
        }
        QText {
            width: parent.width
            wrapMode: Text.Wrap
            text: row.text
            textStyle: AppTheme.text.bodySmall.withSize(12).withHeight(1.5).withColor(row.colors.textMuted)
        }
    }
    RouteToggle {
        id: rowSwitch
        objectName: row.objectName + "Toggle"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        checked: row.value
        tint: row.tint
    }
}
