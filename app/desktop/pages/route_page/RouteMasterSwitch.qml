import QtQuick
import Quelbor.Kit
import Quelbor.Desk
import Quelbor.Features

// The header's pill: the route switch and its "on"/"off". The whole pill is
// the one control: a click or Space anywhere on it asks for the other value.
Item {
    id: master

    required property RoutePageModel rp
    readonly property routePageTexts tx: rp.texts
    readonly property color route: AppPaletteContext.colors.route
    readonly property var colors: AppPaletteContext.colors
    readonly property bool on: rp.routeEnabled
    // Also while an earlier change still reconnects (the spinner shows): the
    // press is stored at once and the running change applies it after.
    readonly property bool usable: rp.eligible

    function flip() {
        if (master.usable)
            master.rp.setRouteEnabled(!master.on);
    }

    objectName: "routeMasterSwitch"
    implicitWidth: pillRow.implicitWidth + 24
    implicitHeight: 36
    activeFocusOnTab: true
    Accessible.role: Accessible.CheckBox
    Accessible.name: tx.switchName
    Accessible.checkable: true
    Accessible.checked: on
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
        radius: height / 2
        color: master.on ? AppTheme.alpha(master.route, 0.14) : DeskTheme.look.fill
        border.width: 1
        border.color: master.activeFocus || master.on ? AppTheme.alpha(master.route, master.activeFocus ? 0.9 : 0.5) : master.colors.border
        Behavior on color  {
            ColorAnimation {
                duration: Motion.of(260)
            }
        }
        Behavior on border.color  {
            ColorAnimation {
                duration: Motion.of(260)
            }
        }
    }
    Hover {
        anchors.fill: parent
        cursor: master.rp.eligible ? Qt.PointingHandCursor : Qt.ForbiddenCursor
        tap: master.usable ? master.flip : null
    }
    Row {
        id: pillRow
        anchors.centerIn: parent
        spacing: 8
        QSpinner {
            visible: master.rp.switchBusy
            width: 14
            height: 14
            color: master.route
            strokeWidth: 2
            anchors.verticalCenter: parent.verticalCenter
        }
        RouteToggle {
            objectName: "routeMasterToggle"
            checked: master.on
            live: master.usable
            tint: master.route
            anchors.verticalCenter: parent.verticalCenter
        }
        Item {
            width: Math.max(onText.implicitWidth, offText.implicitWidth)
            height: onText.implicitHeight
            anchors.verticalCenter: parent.verticalCenter
            QText {
                id: onText
                text: master.tx.on
                opacity: master.on ? 1 : 0
                Behavior on opacity  {
                    NumberAnimation {
                        duration: Motion.of(200)
                    }
                }
                textStyle: AppTheme.text.labelLarge.withSize(13).withWeight(700).withHeight(1.3).withColor(master.route)
            }
            QText {
                id: offText
                text: master.tx.off
                opacity: master.on ? 0 : 1
                Behavior on opacity  {
                    NumberAnimation {
                        duration: Motion.of(200)
                    }
                }
                textStyle: AppTheme.text.labelLarge.withSize(13).withWeight(700).withHeight(1.3).withColor(master.colors.textSecondary)
            }
        }
    }
}
