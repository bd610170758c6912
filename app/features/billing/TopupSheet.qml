import QtQuick
import Quelbor.Kit
import Quelbor.Features

// The top-up sheet over its model: amount in tomans, the rail, the crypto
// network, the start button. Closing it without a payment tells the model.
BillingSheet {
    id: root

    property TopupSheetModel model: null
    readonly property billingTexts texts: Billing.texts

    // Closed in any way, also while a start runs: the flow goes on without it.
    onClosed: if (model)
        model.dismiss()

    Connections {
        target: root.model
        function onDone(started) {
            if (started)
                root.close();
        }
    }

    QText {
        width: parent.width
        textStyle: AppTheme.text.titleLarge
        text: root.model ? root.model.title : ""
        wrapMode: Text.Wrap
    }
    QText {
        width: parent.width
        visible: text !== ""
        textStyle: AppTheme.text.bodySmall.withColor(root.colors.textSecondary)
        text: root.model ? root.model.note : ""
        wrapMode: Text.Wrap
    }

    // The amount field: digits only, in tomans; its label inside the box
    // above the digits, the currency at its end.
    QTextField {
        id: amount
        objectName: "amountField"
        width: parent.width
        height: 56
        topPadding: 22
        bottomPadding: 6
        endPadding: 14 + suffix.width + 8
        verticalAlignment: TextInput.AlignTop
        ringWidth: 2
        inputMethodHints: Qt.ImhDigitsOnly
        enabled: root.model && !root.model.busy
        text: root.model ? root.model.amountText : ""
        // The model gives the digits back in Persian; the caret stays where it was.
        onTextEdited: if (root.model) {
            const at = cursorPosition;
            root.model.amountText = text;
            cursorPosition = Math.min(at, length);
        }
        onAccepted: if (root.model)
            root.model.startDetached()
        QText {
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.top: parent.top
            anchors.topMargin: 6
            textStyle: AppTheme.text.labelSmall.withColor(root.colors.textMuted)
            text: root.texts.amount
        }
        QText {
            id: suffix
            anchors.right: parent.right
            anchors.rightMargin: 14
            y: amount.topPadding + (amount.height - amount.topPadding - amount.bottomPadding - height) / 2
            textStyle: AppTheme.text.bodyMedium.withColor(root.colors.textSecondary)
            text: root.texts.toman
        }
    }

    Rectangle {
        // thin progress while the wallet's settings are read
        width: parent.width
        height: 3
        radius: 1.5
        visible: root.model && root.model.walletState === "loading"
        color: AppTheme.alpha(root.colors.accent, 0.35)
    }
    QText {
        width: parent.width
        visible: root.model && root.model.walletState !== "loading" && text !== ""
        textStyle: AppTheme.text.bodySmall.withColor(root.colors.textMuted)
        text: root.model ? root.model.limitsText : ""
        wrapMode: Text.Wrap
    }

    QSegmented {
        width: parent.width
        visible: root.model && root.model.showRailPicker
        value: root.model ? root.model.rail : "card"
        segments: [
            QSegment {
                value: "card"
                label: root.texts.bankCard
                icon: "card"
            },
            QSegment {
                value: "crypto"
                label: root.texts.crypto
                icon: "bitcoin"
            }
        ]
        onChanged: v => {
            if (root.model)
                root.model.rail = v;
        }
    }

    Column {
        width: parent.width
        spacing: 8
        visible: root.model && root.model.rail === "crypto" && root.model.showRailPicker
        Rectangle {
            width: parent.width
            height: 3
            radius: 1.5
            visible: root.model && root.model.networksState === "loading"
            color: AppTheme.alpha(root.colors.accent, 0.35)
        }
        QText {
            width: parent.width
            visible: text !== ""
            wrapMode: Text.Wrap
            readonly property string state: root.model ? root.model.networksState : ""
            textStyle: AppTheme.text.bodySmall.withColor(state === "failed" ? root.colors.danger : state === "unavailable" ? root.colors.warning : state === "available" ? root.colors.textSecondary : root.colors.textMuted)
            text: root.model ? root.model.networksText : ""
        }
        Repeater {
            model: root.model ? root.model.networks : []
            delegate: QCard {
                // qmllint disable unqualified
                required property var modelData
                width: parent.width
                raised: false
                highlighted: modelData.selected
                insets: 12
                tap: () => root.model.currency = modelData.currency
                Row {
                    width: parent.width
                    spacing: 10
                    Rectangle {
                        width: 18
                        height: 18
                        radius: 9
                        anchors.verticalCenter: parent.verticalCenter
                        color: "transparent"
                        border.width: 2
                        border.color: modelData.selected ? root.colors.accent : root.colors.textMuted
                        Rectangle {
                            anchors.centerIn: parent
                            width: 8
                            height: 8
                            radius: 4
                            color: root.colors.accent
                            visible: modelData.selected
                        }
                    }
                    QText {
                        anchors.verticalCenter: parent.verticalCenter
                        textStyle: AppTheme.text.bodyMedium
                        text: modelData.title
                    }
                }
                // qmllint enable unqualified
            }
        }
    }

    QText {
        width: parent.width
        visible: text !== ""
        wrapMode: Text.Wrap
        textStyle: AppTheme.text.bodySmall.withColor(root.colors.danger)
        text: root.model ? root.model.error : ""
    }

    QButton {
        objectName: "startButton"
        label: root.model ? root.model.startLabel : ""
        busy: root.model ? root.model.busy : false
        run: () => root.model.startDetached()
    }
}
