import QtQuick
import Quelbor.Kit
import Quelbor.Desk

// One filter of the applications panel: a pill that is the one control for
// its choice (click, Space or Enter).
Rectangle {
    id: chip

    property string label: ""
    property bool selected: false
    property color tint: "transparent"
    readonly property var colors: AppPaletteContext.colors
    signal picked

    implicitWidth: chipText.implicitWidth + 24
    implicitHeight: 30
    radius: height / 2
    color: selected ? AppTheme.alpha(tint, 0.16) : chipHover.hovered ? DeskTheme.look.fillHover : DeskTheme.look.fill
    border.width: 1
    border.color: selected || activeFocus ? AppTheme.alpha(tint, activeFocus ? 0.9 : 0.6) : colors.border
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.focusable: true
    Accessible.onPressAction: chip.picked()
    QFocusRing {
        shown: chip.activeFocus
        radius: chip.radius + 2
    }
    Keys.onSpacePressed: event => {
        event.accepted = !event.isAutoRepeat;
        if (event.accepted)
            chip.picked();
    }
    Keys.onReturnPressed: event => {
        event.accepted = !event.isAutoRepeat;
        if (event.accepted)
            chip.picked();
    }
    Behavior on color  {
        ColorAnimation {
            duration: Motion.of(180)
        }
    }
    QText {
        id: chipText
        anchors.centerIn: parent
        text: chip.label
        textStyle: AppTheme.text.labelMedium.withSize(12).withWeight(700).withHeight(1.3).withColor(chip.selected ? chip.tint : chip.colors.textSecondary)
    }
    Hover {
        id: chipHover
        anchors.fill: parent
        cursor: Qt.PointingHandCursor
        tap: function () {
            chip.picked();
        }
    }
}
