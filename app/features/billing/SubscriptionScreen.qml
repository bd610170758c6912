import QtQuick
import Quelbor.Kit
import Quelbor.Core
import Quelbor.Features

// The compact subscription page: the status card, the period toggle and one
// card per plan.
QListPage {
    id: root

    readonly property var controller: Billing.subscription
    readonly property billingTexts texts: Billing.texts
    property string period: "" // the user's pick; "" follows the preferred period
    function roleColor(role) {
        return colors.tone(role);
    }

    title: texts.subscriptionTitle
    refresh: () => controller.refreshDetached()
    actions: [
        BillingIconAction {
            visible: Billing.walletShown
            glyph: "wallet"
            tooltip: root.texts.wallet
            tap: () => AppRouter.push("/subscription/wallet")
        },
        BillingIconAction {
            glyph: "receipt"
            tooltip: root.texts.invoices
            tap: () => AppRouter.push("/subscription/invoices")
        }
    ]

    Component.onCompleted: controller.watch()
    Component.onDestruction: controller.unwatch()

    AsyncView {
        value: root.controller.state
        loading: Component {
            SkeletonList {
                count: 3
                blockHeight: 120
            }
        }
        onRetry: root.controller.refreshDetached()
        delegate: Component {
            // qmllint disable unqualified
            Column {
                id: body
                property var payload
                readonly property var screen: {
                    root.controller.state;
                    return root.controller.screen(root.period);
                }
                spacing: 16

                QCard {
                    width: parent.width
                    highlighted: body.payload.free || body.payload.highlighted
                    Column {
                        width: parent.width
                        spacing: 10
                        visible: body.payload.free
                        Row {
                            width: parent.width
                            spacing: 10
                            QGlyph {
                                name: "globe"
                                size: 22
                                color: root.colors.accent
                            }
                            QText {
                                textStyle: AppTheme.text.titleMedium
                                text: body.payload.title || ""
                            }
                        }
                        QText {
                            width: parent.width
                            wrapMode: Text.Wrap
                            textStyle: AppTheme.text.bodyMedium.withColor(root.colors.textSecondary)
                            text: body.payload.text || ""
                        }
                    }
                    Column {
                        width: parent.width
                        spacing: 10
                        visible: !body.payload.free
                        Row {
                            width: parent.width
                            spacing: 10
                            QText {
                                textStyle: AppTheme.text.titleMedium
                                text: body.payload.planName || ""
                                textFormat: Text.PlainText
                            }
                            QChip {
                                anchors.verticalCenter: parent.verticalCenter
                                label: body.payload.statusLabel || ""
                                color: root.roleColor(body.payload.statusRole || "muted")
                            }
                        }
                        Row {
                            width: parent.width
                            spacing: 8
                            QGlyph {
                                name: "calendar"
                                size: 16
                                color: remaining.color
                            }
                            QText {
                                id: remaining
                                textStyle: AppTheme.text.bodySmall.withColor(body.payload.remainingWarn ? root.colors.warning : root.colors.textSecondary)
                                text: "\u200F" + (body.payload.remaining || "")
                            }
                        }
                        Row {
                            visible: (body.payload.grace || "") !== ""
                            width: parent.width
                            spacing: 8
                            QGlyph {
                                name: "hourglass"
                                size: 16
                                color: root.colors.warning
                            }
                            QText {
                                width: parent.width - 24
                                wrapMode: Text.Wrap
                                textStyle: AppTheme.text.bodySmall.withColor(root.colors.warning)
                                text: body.payload.grace || ""
                            }
                        }
                        Row {
                            visible: (body.payload.renewalError || "") !== ""
                            width: parent.width
                            spacing: 8
                            QGlyph {
                                name: "error"
                                size: 16
                                color: root.colors.danger
                            }
                            QText {
                                width: parent.width - 24
                                wrapMode: Text.Wrap
                                textFormat: Text.PlainText
                                textStyle: AppTheme.text.bodySmall.withColor(root.colors.danger)
                                text: body.payload.renewalError || ""
                            }
                        }
                        Row {
                            width: parent.width
                            spacing: 8
                            QGlyph {
                                name: "network"
                                size: 16
                                color: usage.color
                            }
                            QText {
                                id: usage
                                textStyle: AppTheme.text.bodySmall.withColor(body.payload.usageWarn ? root.colors.warning : root.colors.textSecondary)
                                text: body.payload.usage || ""
                            }
                        }
                        QDivider {
                            width: parent.width
                            visible: body.payload.autoRenewAvailable === true
                        }
                        Item {
                            width: parent.width
                            height: Math.max(renewText.implicitHeight, 32)
                            visible: body.payload.autoRenewAvailable === true
                            Column {
                                id: renewText
                                anchors.left: parent.left
                                width: parent.width - 64
                                spacing: 2
                                QText {
                                    width: parent.width
                                    textStyle: AppTheme.text.titleSmall
                                    text: root.texts.autoRenew
                                }
                                QText {
                                    width: parent.width
                                    wrapMode: Text.Wrap
                                    textStyle: AppTheme.text.bodySmall.withColor(root.colors.textSecondary)
                                    text: body.payload.autoRenewText || ""
                                }
                            }
                            QSwitch {
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                objectName: "autoRenewSwitch"
                                visible: !root.controller.autoRenewBusy
                                checked: body.payload.autoRenew === true
                                // The press asks; the switch goes on showing what the service holds.
                                onToggled: {
                                    root.controller.switchAutoRenew(checked);
                                    checked = Qt.binding(() => body.payload.autoRenew === true);
                                }
                            }
                            QSpinner {
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                visible: root.controller.autoRenewBusy
                                width: 20
                                height: 20
                                strokeWidth: 2
                                color: root.colors.accent
                            }
                        }
                    }
                }

                QSection {
                    width: parent.width
                    title: body.screen.sectionTitle || ""
                    subtitle: body.screen.sectionSubtitle || ""
                }

                QSegmented {
                    width: parent.width
                    value: body.screen.period
                    segments: [
                        QSegment {
                            value: "monthly"
                            label: root.texts.monthly
                        },
                        QSegment {
                            value: "yearly"
                            label: body.screen.yearlyLabel || ""
                        }
                    ]
                    onChanged: v => root.period = v
                }

                Repeater {
                    model: body.screen.plans || []
                    delegate: QCard {
                        required property var modelData
                        width: body.width
                        highlighted: modelData.highlighted
                        Column {
                            width: parent.width
                            spacing: 8
                            Row {
                                width: parent.width
                                spacing: 8
                                QText {
                                    textStyle: AppTheme.text.titleMedium
                                    textFormat: Text.PlainText
                                    text: modelData.name
                                }
                                QChip {
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: modelData.chip !== ""
                                    label: modelData.chip
                                    color: root.roleColor(modelData.chipRole || "muted")
                                }
                            }
                            QText {
                                width: parent.width
                                visible: modelData.description !== ""
                                wrapMode: Text.Wrap
                                textFormat: Text.PlainText
                                textStyle: AppTheme.text.bodySmall.withColor(root.colors.textSecondary)
                                text: modelData.description
                            }
                            Item {
                                width: parent.width
                                height: price.implicitHeight
                                Row {
                                    id: price
                                    anchors.left: parent.left
                                    spacing: 6
                                    QText {
                                        textStyle: AppTheme.text.headlineSmall.withColor(modelData.free ? root.colors.success : root.colors.text)
                                        text: modelData.price
                                    }
                                    QText {
                                        anchors.baseline: parent.children[0].baseline
                                        textStyle: AppTheme.text.bodySmall.withColor(root.colors.textSecondary)
                                        text: modelData.priceUnit
                                    }
                                }
                                QText {
                                    anchors.right: parent.right
                                    anchors.bottom: parent.bottom
                                    textStyle: AppTheme.text.bodySmall.withColor(root.colors.textMuted)
                                    text: modelData.monthlyEquivalent
                                }
                            }
                            QText {
                                width: parent.width
                                visible: modelData.saving !== ""
                                textStyle: AppTheme.text.bodySmall.withColor(root.colors.success)
                                text: "\u200F" + modelData.saving
                            }
                            Repeater {
                                model: modelData.features
                                Row {
                                    required property var modelData
                                    width: parent ? parent.width : 0
                                    spacing: 8
                                    QGlyph {
                                        name: "check"
                                        size: 16
                                        color: root.colors.success
                                    }
                                    QText {
                                        textStyle: AppTheme.text.bodySmall
                                        textFormat: Text.PlainText
                                        text: modelData
                                    }
                                }
                            }
                            QButton {
                                visible: !modelData.free
                                label: modelData.buyLabel
                                run: () => AppRouter.push(modelData.checkoutPath)
                            }
                        }
                    }
                }
            }
            // qmllint enable unqualified
        }
    }

    // Not laid out: the snack relay, the sheets and the dialogs.
    Item {
        width: 1
        height: 0
        Connections {
            target: root.controller
            function onSnack(tone, text) {
                if (tone === "failure")
                    QSnack.showProblem(root, text);
                else
                    QSnack.showNote(root, text);
            }
        }
    }
}
