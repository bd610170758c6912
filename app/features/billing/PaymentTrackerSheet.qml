import QtQuick
import Quelbor.Kit
import Quelbor.Features

// Follows one payment until the service reports it final; it cannot be
// tapped or dragged away, only closed with its button.
BillingSheet {
    id: root

    property PaymentTrackerModel model: null
    readonly property billingTexts texts: Billing.texts
    readonly property string statusCase: model ? model.statusCase : "waiting"
    readonly property color statusColor: statusCase === "settled" ? colors.success : statusCase === "failed" ? colors.danger : statusCase === "gaveUp" ? colors.warning : colors.accent

    dismissible: false

    Connections {
        target: root.model
        function onDone() {
            root.close();
        }
    }

    Item {
        width: parent.width
        height: Math.max(title.implicitHeight, closeButton.height)
        QText {
            id: title
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            textStyle: AppTheme.text.titleLarge
            text: root.model ? root.model.title : ""
        }
        BillingIconAction {
            id: closeButton
            objectName: "trackerClose"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            glyph: "close"
            tooltip: root.texts.close
            tap: () => root.model.close()
        }
    }

    Column {
        width: parent.width
        spacing: 8
        visible: root.model && root.model.showCrypto
        QText {
            width: parent.width
            visible: text !== ""
            textStyle: AppTheme.text.titleSmall.withColor(root.colors.accent)
            text: root.model ? root.model.networkLabel : ""
        }
        QText {
            width: parent.width
            wrapMode: Text.Wrap
            textStyle: AppTheme.text.bodyMedium.withColor(root.colors.textSecondary)
            text: root.model ? root.model.cryptoInstruction : ""
        }
        QPressable {
            width: parent.width
            height: address.implicitHeight + 24
            tap: () => {
                Billing.copyAddress(root.model.payAddress);
                QSnack.showDone(root.contentItem, root.texts.copied);
            }
            Rectangle {
                anchors.fill: parent
                radius: 12
                color: root.colors.surfaceRaised
                border.width: 1
                border.color: root.colors.border
                // The address reads left to right.
                Row {
                    LayoutMirroring.enabled: false
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 8
                    QText {
                        id: address
                        width: parent.width - 24
                        wrapMode: Text.WrapAnywhere
                        textFormat: Text.PlainText
                        // Consolas on Windows; the kit's monospace list falls back here.
                        textStyle: Mono.on(AppTheme.text.bodyMedium.withColor(root.colors.text))
                        text: root.model ? root.model.payAddress : ""
                    }
                    QGlyph {
                        name: "copy"
                        size: 16
                        color: root.colors.textSecondary
                    }
                }
            }
        }
    }

    Row {
        width: parent.width
        spacing: 10
        QGlyph {
            name: root.statusCase === "settled" ? "check-circle" : root.statusCase === "failed" ? "cross-circle" : root.statusCase === "gaveUp" ? "clock" : "hourglass"
            size: 18
            color: root.statusColor
        }
        Column {
            width: parent.width - 28 - (spinner.visible ? spinner.width + 10 : 0)
            spacing: 2
            QText {
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                textStyle: AppTheme.text.bodyMedium.withColor(root.statusColor)
                text: root.model ? root.model.statusText : ""
            }
            QText {
                width: parent.width
                visible: root.model && root.model.confirmationsText !== ""
                textStyle: AppTheme.text.bodySmall.withColor(root.colors.textMuted)
                text: root.model ? "\u200F" + root.model.confirmationsText : ""
            }
        }
        QSpinner {
            id: spinner
            visible: root.statusCase === "waiting"
            width: 16
            height: 16
            strokeWidth: 2
            color: root.colors.accent
        }
    }

    QText {
        width: parent.width
        visible: text !== ""
        wrapMode: Text.Wrap
        textStyle: AppTheme.text.bodySmall.withColor(root.colors.textMuted)
        text: root.model ? root.model.problem : ""
    }

    QButton {
        visible: root.model && root.model.gaveUp
        variant: "outlined"
        label: root.texts.checkAgain
        run: () => root.model.retry()
    }
}
