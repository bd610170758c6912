import QtQuick
import Quelbor.Kit
import Quelbor.Features

// One invoice as a document: header, lines, deductions, VAT and total; the
// payment from the wallet while it is payable; the refund card.
QListPage {
    id: root

    property int invoiceId: 0
    readonly property var controller: Billing.invoice(invoiceId)
    readonly property var refundLoad: controller.refund
    readonly property billingTexts texts: Billing.texts
    function roleColor(role) {
        return colors.tone(role);
    }

    title: texts.invoiceTitle
    refresh: () => controller.refreshAll()

    Component.onCompleted: {
        controller.watch();
        refundLoad.watch();
    }
    Component.onDestruction: {
        controller.unwatch();
        refundLoad.unwatch();
    }

    component Meta: Row {
        // qmllint disable unqualified
        property string label: ""
        property string value: ""
        width: parent ? parent.width : 0
        spacing: 0
        QText {
            textStyle: AppTheme.text.bodySmall.withColor(root.colors.textMuted)
            text: parent.label + ": "
        }
        QText {
            textStyle: AppTheme.text.bodySmall.withColor(root.colors.textSecondary)
            text: parent.value
        }
        // qmllint enable unqualified
    }
    component AmountRow: Item {
        // qmllint disable unqualified
        property string label: ""
        property string amount: ""
        property bool deduction: false
        property bool strong: false
        width: parent ? parent.width : 0
        height: Math.max(l.implicitHeight, a.implicitHeight)
        QText {
            id: l
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - a.implicitWidth - 12
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            textStyle: parent.strong ? AppTheme.text.titleMedium : AppTheme.text.bodySmall.withColor(root.colors.textSecondary)
            text: parent.label
        }
        QText {
            id: a
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            textStyle: parent.strong ? AppTheme.text.titleMedium.withColor(root.colors.accent) : AppTheme.text.bodyMedium.withColor(parent.deduction ? root.colors.success : root.colors.text)
            text: "\u200F" + parent.amount
        }
        // qmllint enable unqualified
    }

    AsyncView {
        value: root.controller.state
        loading: Component {
            SkeletonList {
                count: 3
                blockHeight: 120
            }
        }
        onRetry: root.controller.invalidate()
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
                        spacing: 8
                        Item {
                            width: parent.width
                            height: Math.max(number.implicitHeight, chip.implicitHeight)
                            QText {
                                id: number
                                anchors.left: parent.left
                                textStyle: AppTheme.text.titleMedium
                                textFormat: Text.PlainText
                                text: body.payload.number
                            }
                            QChip {
                                id: chip
                                anchors.right: parent.right
                                label: body.payload.statusLabel
                                color: root.roleColor(body.payload.statusRole)
                            }
                        }
                        Repeater {
                            model: body.payload.meta
                            Meta {
                                required property var modelData
                                label: modelData.label
                                value: modelData.value
                            }
                        }
                        QDivider {
                            width: parent.width
                            visible: body.payload.hasSeller
                        }
                        QText {
                            width: parent.width
                            visible: body.payload.hasSeller
                            textStyle: AppTheme.text.bodyMedium
                            textFormat: Text.PlainText
                            text: body.payload.sellerName || ""
                        }
                        Meta {
                            visible: (body.payload.sellerTaxId || "") !== ""
                            label: root.texts.taxId
                            value: body.payload.sellerTaxId || ""
                        }
                        QText {
                            width: parent.width
                            visible: (body.payload.sellerVatNote || "") !== ""
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            textStyle: AppTheme.text.bodySmall.withColor(root.colors.textMuted)
                            text: body.payload.sellerVatNote || ""
                        }
                    }
                }

                QCard {
                    width: parent.width
                    Column {
                        width: parent.width
                        spacing: 10
                        Repeater {
                            model: body.payload.lines
                            AmountRow {
                                required property var modelData
                                label: modelData.description
                                amount: modelData.amount
                            }
                        }
                        QDivider {
                            width: parent.width
                        }
                        Repeater {
                            model: body.payload.rows
                            AmountRow {
                                required property var modelData
                                label: modelData.label
                                amount: modelData.amount
                                deduction: modelData.deduction
                            }
                        }
                        AmountRow {
                            label: root.texts.grandTotal
                            amount: body.payload.total
                            strong: true
                        }
                    }
                }

                QButton {
                    visible: body.payload.payable
                    label: body.payload.payLabel
                    busy: root.controller.payBusy
                    run: () => root.controller.payDetached()
                }

                QCard {
                    id: refundCard
                    readonly property var card: root.refundLoad.hasValue ? root.refundLoad.state.data : ({})
                    width: parent.width
                    visible: card.title !== undefined
                    Column {
                        width: parent.width
                        spacing: 8
                        QText {
                            width: parent.width
                            textStyle: AppTheme.text.titleSmall
                            text: refundCard.card.title || ""
                        }
                        QText {
                            width: parent.width
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            textStyle: AppTheme.text.bodySmall.withColor(root.colors.textSecondary)
                            text: refundCard.card.text || ""
                        }
                        QText {
                            width: parent.width
                            visible: (refundCard.card.note || "") !== ""
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            textStyle: AppTheme.text.bodySmall.withColor(root.colors.textMuted)
                            text: refundCard.card.note || ""
                        }
                        QText {
                            width: parent.width
                            visible: refundCard.card.canRequest === true
                            wrapMode: Text.Wrap
                            textStyle: AppTheme.text.bodySmall.withColor(root.colors.textMuted)
                            text: refundCard.card.explanation || ""
                        }
                        QButton {
                            visible: refundCard.card.canRequest === true
                            variant: "outlined"
                            label: root.texts.requestRefund
                            run: () => reason.open()
                        }
                        QButton {
                            visible: refundCard.card.canWithdraw === true
                            variant: "text"
                            label: root.texts.withdrawRefund
                            busy: root.controller.withdrawBusy
                            run: () => root.controller.withdrawRefundDetached(refundCard.card.requestId)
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
                else if (tone === "done")
                    QSnack.showDone(root, text);
                else
                    QSnack.showNote(root, text);
            }
        }
        PaymentFlowSheets {
            flow: root.controller.flow
        }
        BillingDialog {
            id: reason
            objectName: "reasonDialog"
            title: root.texts.reasonTitle
            onOpened: {
                reasonField.text = "";
                reasonField.field.forceActiveFocus();
            }
            buttons: [{
                    "label": root.texts.cancel,
                    "run": () => reason.close()
                }, {
                    "label": root.texts.submit,
                    "run": () => {
                        const t = reasonField.text.trim();
                        reason.close();
                        if (t !== "")
                            root.controller.requestRefundDetached(t);
                    }
                }]
            BillingTextField {
                id: reasonField
                width: parent.width
                hint: root.texts.reasonHint
                multiline: true
                maximumLength: 500
            }
            QText {
                width: parent.width
                horizontalAlignment: Text.AlignRight
                textStyle: AppTheme.text.labelSmall.withColor(reason.colors.textMuted)
                text: Billing.persianDigits(reasonField.text.length + " / 500")
            }
        }
    }
}
