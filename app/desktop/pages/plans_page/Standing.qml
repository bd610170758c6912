import QtQuick
import Quelbor.App
import Quelbor.Kit
import Quelbor.Core
import Quelbor.Desk
import Quelbor.Features

// The standing of the subscription: days left, status, date, networks and automatic renewal.
DeskCard {
    id: standing
    required property PlansPageModel plans
    readonly property var controller: plans.controller
    property var s: ({})
    objectName: "plansStanding"
    readonly property color tone: standing.roleColor(s.role || "accent")
    tint: tone
    function roleColor(role) {
        return colors.tone(role || "muted");
    }

    Item {
        implicitHeight: standing.s.subscribed ? subscribed.implicitHeight : unsubscribed.implicitHeight

        Row {
            id: unsubscribed
            visible: standing.s.subscribed !== true
            width: parent.width
            spacing: 14
            DeskPageIcon {
                name: "premium"
                size: 28
                color: standing.tone
            }
            Column {
                width: parent.width - 42
                spacing: 4
                QText {
                    width: parent.width
                    text: standing.s.title || ""
                    textStyle: AppTheme.text.titleMedium.withSize(17).withWeight(700).withColor(standing.colors.text)
                }
                QText {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: standing.s.text || ""
                    textStyle: AppTheme.text.bodyMedium.withSize(14).withColor(standing.colors.textSecondary)
                }
            }
        }

        Item {
            id: subscribed
            visible: standing.s.subscribed === true
            width: parent.width
            readonly property bool inRow: standing.plans.standingInRow(width)
            implicitHeight: column.implicitHeight

            Column {
                id: column
                width: parent.width
                spacing: 16
                Row {
                    id: topRow
                    width: parent.width
                    height: Math.max(ring.height, facts.implicitHeight, rowBox.visible ? rowBox.height : 0)
                    spacing: 20
                    ProgressRing {
                        id: ring
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        objectName: "plansRing"
                        size: 104
                        stroke: 10
                        value: standing.s.ring || 0
                        colors: [AppTheme.alpha(standing.tone, 0.5), standing.tone]
                        Column {
                            spacing: 0
                            QText {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: standing.s.days || ""
                                textStyle: AppTheme.text.headlineMedium.withSize(26).withWeight(800).withHeight(1.2).withColor(standing.colors.text)
                            }
                            QText {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: standing.plans.texts.daysLeft
                                textStyle: AppTheme.text.labelSmall.withSize(11.5).withColor(standing.colors.textMuted)
                            }
                        }
                    }
                    Column {
                        id: facts
                        anchors.verticalCenter: parent.verticalCenter
                        width: topRow.width - ring.width - topRow.spacing - (rowBox.visible ? rowBox.width + topRow.spacing : 0)
                        spacing: 6
                        // The plan and its state at the start of the facts, with the lines under it.
                        Row {
                            width: parent.width
                            spacing: 10
                            QText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: standing.s.planName || ""
                                textStyle: AppTheme.text.titleLarge.withSize(19).withWeight(800).withColor(standing.colors.text)
                            }
                            DeskPill {
                                anchors.verticalCenter: parent.verticalCenter
                                label: standing.s.statusLabel || ""
                                color: standing.roleColor(standing.s.statusRole)
                            }
                        }
                        QText {
                            objectName: "plansDateLine"
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: standing.s.dateLine || ""
                            textStyle: AppTheme.text.bodyMedium.withSize(13.5).withColor(standing.roleColor(standing.s.dateRole))
                        }
                        QText {
                            visible: (standing.s.renewalError || "") !== ""
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: standing.s.renewalError || ""
                            textStyle: AppTheme.text.bodySmall.withSize(13).withColor(standing.colors.danger)
                        }
                        Item {
                            width: parent.width
                            implicitHeight: networksLabel.implicitHeight
                            QText {
                                id: networksLabel
                                anchors.left: parent.left
                                text: standing.plans.texts.registeredNetworks
                                textStyle: AppTheme.text.bodySmall.withSize(13).withColor(standing.colors.textSecondary)
                            }
                            QText {
                                anchors.right: parent.right
                                text: standing.s.networks || ""
                                textStyle: AppTheme.text.bodySmall.withSize(13).withWeight(700).withColor(standing.colors.text)
                            }
                        }
                        MeterBar {
                            width: parent.width
                            value: standing.s.networksFraction || 0
                            color: standing.roleColor(standing.s.networksRole)
                        }
                    }
                    RenewBox {
                        id: rowBox
                        plans: standing.plans
                        visible: subscribed.inRow && standing.s.autoRenewAvailable === true
                        anchors.verticalCenter: parent.verticalCenter
                        width: 300
                        s: standing.s
                        tone: standing.tone
                    }
                }
                // Under the facts on a narrow card.
                RenewBox {
                    plans: standing.plans
                    visible: !subscribed.inRow && standing.s.autoRenewAvailable === true
                    width: column.width
                    s: standing.s
                    tone: standing.tone
                }
            }
        }
    }
    Connections {
        target: standing.controller
        function onSnack(tone, text) {
            if (tone === "failure")
                QSnack.showProblem(standing, text);
            else
                QSnack.showNote(standing, text);
        }
    }
}
