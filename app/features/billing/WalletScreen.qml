import QtQuick
import Quelbor.Kit
import Quelbor.Features

// The prepaid wallet: balance, frozen notice, top-up and gift card, and the
// movements 30 at a time.
QListPage {
    id: root

    readonly property var controller: Billing.wallet
    readonly property billingTexts texts: Billing.texts

    title: texts.walletTitle
    refresh: () => controller.refreshDetached()

    Component.onCompleted: controller.watch()
    Component.onDestruction: controller.unwatch()

    AsyncView {
        value: root.controller.state
        loading: Component {
            SkeletonList {
                count: 4
                blockHeight: 72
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
                    highlighted: true
                    Column {
                        width: parent.width
                        spacing: 4
                        QText {
                            width: parent.width
                            textStyle: AppTheme.text.bodySmall.withColor(root.colors.textSecondary)
                            text: root.texts.balance
                        }
                        Row {
                            width: parent.width
                            spacing: 8
                            QText {
                                id: balance
                                textStyle: AppTheme.text.headlineMedium
                                text: body.payload.balance
                            }
                            QText {
                                anchors.baseline: balance.baseline
                                textStyle: AppTheme.text.bodyMedium.withColor(root.colors.textSecondary)
                                text: root.texts.toman
                            }
                        }
                    }
                }

                QCard {
                    width: parent.width
                    visible: body.payload.frozen
                    raised: false
                    Row {
                        width: parent.width
                        spacing: 10
                        QGlyph {
                            name: "snowflake"
                            size: 20
                            color: root.colors.warning
                        }
                        QText {
                            width: parent.width - 30
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            textStyle: AppTheme.text.bodyMedium.withColor(root.colors.warning)
                            text: body.payload.frozenText
                        }
                    }
                }

                Row {
                    id: buttons
                    width: parent.width
                    spacing: 12
                    readonly property int count: body.payload.giftCards ? 2 : 1
                    QButton {
                        objectName: "topupButton"
                        expand: false
                        width: (buttons.width - (buttons.count - 1) * buttons.spacing) / buttons.count
                        label: root.texts.topup
                        icon.name: "plus"
                        run: body.payload.frozen ? null : () => root.controller.topupDetached()
                    }
                    QButton {
                        visible: body.payload.giftCards
                        expand: false
                        width: (buttons.width - buttons.spacing) / 2
                        variant: "outlined"
                        label: root.texts.giftCard
                        icon.name: "gift"
                        run: () => gift.open()
                    }
                }

                QSection {
                    width: parent.width
                    title: root.texts.movements
                }

                EmptyView {
                    width: parent.width
                    visible: body.payload.movements.length === 0
                    icon: "receipt"
                    title: root.texts.noMovementsTitle
                    message: root.texts.noMovementsText
                }

                Repeater {
                    model: body.payload.movements
                    delegate: QCard {
                        required property var modelData
                        width: body.width
                        raised: false
                        insets: 12
                        Item {
                            width: parent.width
                            implicitHeight: Math.max(info.implicitHeight, 36)
                            QGlyph {
                                id: arrow
                                anchors.left: parent.left
                                anchors.verticalCenter: parent.verticalCenter
                                name: modelData.incoming ? "arrow-in" : "arrow-out"
                                size: 22
                                color: modelData.incoming ? root.colors.success : root.colors.textMuted
                            }
                            Column {
                                id: info
                                anchors.left: arrow.right
                                anchors.leftMargin: 12
                                anchors.right: amount.left
                                anchors.rightMargin: 12
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 2
                                QText {
                                    width: parent.width
                                    elide: Text.ElideRight
                                    textFormat: Text.PlainText
                                    textStyle: AppTheme.text.bodyMedium
                                    text: modelData.title
                                }
                                QText {
                                    width: parent.width
                                    textStyle: AppTheme.text.bodySmall.withColor(root.colors.textMuted)
                                    text: modelData.date
                                }
                            }
                            QText {
                                id: amount
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                textStyle: AppTheme.text.titleSmall.withColor(modelData.incoming ? root.colors.success : root.colors.text)
                                text: "\u2066" + modelData.amount + "\u2069"
                            }
                        }
                    }
                }

                QButton {
                    visible: body.payload.hasMore
                    variant: "text"
                    label: root.texts.more
                    busy: root.controller.loadingMore
                    run: () => root.controller.loadMoreDetached()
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
                else if (tone === "done")
                    QSnack.showDone(root, "\u200F" + text);
                else
                    QSnack.showNote(root, text);
            }
        }
        PaymentFlowSheets {
            flow: root.controller.flow
        }
        BillingDialog {
            id: gift
            objectName: "giftDialog"
            title: root.texts.giftCard
            onOpened: {
                giftCode.text = "";
                giftCode.field.forceActiveFocus();
            }
            buttons: [{
                    "label": root.texts.cancel,
                    "run": () => gift.close()
                }, {
                    "label": root.texts.apply,
                    "run": () => gift.apply()
                }]
            function apply() {
                const code = giftCode.text.trim();
                gift.close();
                root.controller.redeemDetached(code);
            }
            BillingTextField {
                id: giftCode
                width: parent.width
                label: root.texts.code
                hint: "XXXX-XXXX-XXXX-XXXX"
                field.inputMethodHints: Qt.ImhUppercaseOnly
                field.horizontalAlignment: Text.AlignLeft
                onAccepted: gift.apply()
            }
        }
    }
}
