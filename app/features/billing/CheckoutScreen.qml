import QtQuick
import Quelbor.Kit
import Quelbor.Core
import Quelbor.Features

// Buying one plan for one period: the quote, the carried-over days, the
// discount code, the wallet line and the pay button.
QListPage {
    id: root

    property int planId: 0
    property string period: "monthly"
    readonly property var controller: Billing.checkout(planId, period)
    readonly property billingTexts texts: Billing.texts

    title: texts.checkoutTitle
    animate: false
    refresh: () => controller.refreshDetached()

    Component.onCompleted: {
        controller.watch();
        controller.open();
    }
    Component.onDestruction: controller.unwatch()

    AsyncView {
        value: root.controller.state
        loading: Component {
            SkeletonList {
                count: 2
                blockHeight: 140
            }
        }
        onRetry: root.controller.refreshDetached()
        delegate: Component {
            // qmllint disable unqualified
            Column {
                id: body
                property var payload
                spacing: 16

                QCard {
                    width: parent.width
                    Column {
                        width: parent.width
                        spacing: 10
                        QText {
                            width: parent.width
                            textStyle: AppTheme.text.titleMedium
                            textFormat: Text.PlainText
                            text: body.payload.title
                        }
                        Repeater {
                            model: body.payload.lines
                            Item {
                                required property var modelData
                                width: parent.width
                                height: lineLabel.implicitHeight
                                QText {
                                    id: lineLabel
                                    anchors.left: parent.left
                                    textStyle: AppTheme.text.bodyMedium.withColor(root.colors.textSecondary)
                                    text: modelData.label
                                }
                                QText {
                                    anchors.right: parent.right
                                    textStyle: AppTheme.text.bodyMedium.withColor(modelData.discount ? root.colors.success : root.colors.text)
                                    text: "\u200F" + modelData.amount
                                }
                            }
                        }
                        QDivider {
                            width: parent.width
                        }
                        Item {
                            width: parent.width
                            height: total.implicitHeight
                            QText {
                                anchors.left: parent.left
                                anchors.verticalCenter: parent.verticalCenter
                                textStyle: AppTheme.text.titleSmall
                                text: root.texts.payableTotal
                            }
                            QMoneyCountUp {
                                id: total
                                anchors.right: parent.right
                                money: body.payload.totalIrr
                                textStyle: AppTheme.text.titleLarge.withColor(root.colors.accent)
                            }
                        }
                    }
                }

                QCard {
                    width: parent.width
                    visible: body.payload.showCarryOver
                    raised: false
                    Row {
                        width: parent.width
                        spacing: 10
                        readonly property color tone: body.payload.carryOverWarn ? root.colors.warning : root.colors.textSecondary
                        QGlyph {
                            name: body.payload.carryOverWarn ? "warning" : "swap"
                            size: 20
                            color: parent.tone
                        }
                        QText {
                            width: parent.width - 30
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            textStyle: AppTheme.text.bodySmall.withColor(parent.tone)
                            text: body.payload.carryOver || ""
                        }
                    }
                }

                Row {
                    width: parent.width
                    spacing: 8
                    BillingTextField {
                        id: code
                        width: parent.width - apply.width - 8
                        label: root.texts.discountCode
                        error: body.payload.discountError
                        note: body.payload.discountNote
                        onAccepted: root.controller.applyCodeDetached(code.text)
                    }
                    QButton {
                        id: apply
                        variant: "outlined"
                        expand: false
                        label: root.texts.apply
                        busy: root.controller.codeBusy
                        run: () => root.controller.applyCodeDetached(code.text)
                    }
                }

                Row {
                    width: parent.width
                    spacing: 8
                    readonly property color tone: body.payload.walletCovers ? root.colors.textSecondary : root.colors.warning
                    QGlyph {
                        name: body.payload.walletCovers ? "wallet" : "add-card"
                        size: 18
                        color: body.payload.walletCovers ? root.colors.success : root.colors.warning
                    }
                    QText {
                        width: body.width - 30
                        wrapMode: Text.Wrap
                        textStyle: AppTheme.text.bodySmall.withColor(parent.tone)
                        text: body.payload.walletLine
                    }
                }

                QButton {
                    objectName: "payButton"
                    label: body.payload.payLabel
                    icon.name: body.payload.payIcon
                    busy: root.controller.busy
                    run: () => root.controller.buyDetached()
                }
                QText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textStyle: AppTheme.text.bodySmall.withColor(root.colors.textMuted)
                    text: root.texts.checkoutNote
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
            function onCelebrationChanged() {
                if (root.controller.celebration !== "")
                    celebration.open();
            }
            function onFinished() {
                AppRouter.go("/subscription");
            }
        }
        PaymentFlowSheets {
            flow: root.controller.flow
        }
        BillingDialog {
            id: celebration
            objectName: "celebrationDialog"
            buttons: [{
                    "label": root.texts.ok,
                    "run": () => celebration.close()
                }]
            onClosed: root.controller.dismissCelebration()
            QGlyph {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "check-circle"
                size: 48
                color: celebration.colors.success
            }
            QText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                textStyle: AppTheme.text.titleLarge
                text: root.texts.activated
            }
            QText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textStyle: AppTheme.text.bodyMedium.withColor(celebration.colors.textSecondary)
                text: root.controller.celebration
            }
        }
    }
}
