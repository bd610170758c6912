import QtQuick
import Quelbor.App
import Quelbor.Kit
import Quelbor.Core
import Quelbor.Desk
import Quelbor.Features

// The automatic renewal: its switch (a spinner while it changes) and what it gives.
Rectangle {
    id: box
    required property PlansPageModel plans
    readonly property var colors: AppPaletteContext.colors
    property var s: ({})
    property color tone: box.colors.accent
    objectName: "plansAutoRenew"
    implicitHeight: renew.implicitHeight + 28
    height: implicitHeight
    radius: 12
    color: DeskTheme.look.fill
    border.width: 1
    border.color: box.colors.border
    Column {
        id: renew
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 14
        spacing: 6
        Item {
            width: parent.width
            implicitHeight: 32
            Row {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                QGlyph {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "refresh"
                    size: 18
                    width: 18
                    height: 18
                    color: box.tone
                }
                QText {
                    id: renewTitle
                    anchors.verticalCenter: parent.verticalCenter
                    text: box.plans.texts.autoRenew
                    textStyle: AppTheme.text.titleSmall.withSize(14).withWeight(700).withColor(box.colors.text)
                }
            }
            QSwitch {
                objectName: "plansAutoRenewSwitch"
                Accessible.name: renewTitle.text
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: !box.plans.controller.autoRenewBusy
                checked: box.s.autoRenew === true
                // The press asks; the switch goes on showing what the service holds.
                onToggled: {
                    box.plans.controller.switchAutoRenew(checked);
                    checked = Qt.binding(() => box.s.autoRenew === true);
                }
            }
            QSpinner {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: box.plans.controller.autoRenewBusy
                width: 18
                height: 18
                strokeWidth: 2
                color: box.colors.accent
            }
        }
        QText {
            width: parent.width
            wrapMode: Text.Wrap
            text: box.s.autoRenewText || ""
            textStyle: AppTheme.text.bodySmall.withSize(12.5).withColor(box.colors.textSecondary)
        }
    }
}
