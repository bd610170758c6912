import QtQuick
import Quelbor.Kit
import Quelbor.Desk
import Quelbor.Features

// The month's route volume: the ring, the used, left and extra volume, the
// speed cap and devices, and the extra pack with its confirmation.
DeskCard {
    id: card

    required property RoutePageModel rp
    readonly property routePageTexts tx: rp.texts
    readonly property color route: AppPaletteContext.colors.route
    readonly property var q: rp.quota

    objectName: "routeQuotaCard"
    Column {
        width: parent.width
        spacing: 14
        CardHeading {
            width: parent.width
            icon: "info"
            color: card.route
            title: card.tx.quotaTitle
        }
        Item {
            visible: card.rp.quotaState !== "data"
            width: parent.width
            height: visible ? 96 : 0
            QSpinner {
                visible: card.rp.quotaState === "loading"
                anchors.centerIn: parent
                width: 24
                height: 24
                color: card.route
                strokeWidth: 3
            }
            DeskButton {
                objectName: "routeQuotaRetry"
                visible: card.rp.quotaState === "failed"
                anchors.centerIn: parent
                icon: "refresh"
                label: card.tx.retry
                run: function () {
                    card.rp.retryStatus();
                }
            }
        }
        Item {
            visible: card.rp.quotaState === "data"
            width: parent.width
            implicitHeight: Math.max(ring.height, quotaLines.implicitHeight)
            ProgressRing {
                id: ring
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                size: 104
                stroke: 10
                value: card.q.fraction || 0
                colors: card.q.ringTone === "route" ? [AppTheme.alpha(card.route, 0.5), card.route] : [card.colors.tone(card.q.ringTone)]
                Column {
                    QText {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: card.q.percent || ""
                        textStyle: AppTheme.text.titleMedium.withSize(20).withWeight(800).withHeight(1.2).withColor(card.colors.text)
                    }
                    QText {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: card.tx.used
                        textStyle: AppTheme.text.bodySmall.withSize(11).withColor(card.colors.textMuted)
                    }
                }
            }
            Column {
                id: quotaLines
                anchors.left: ring.right
                anchors.leftMargin: 16
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                QText {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: card.q.usedLine || ""
                    textStyle: AppTheme.text.titleSmall.withSize(14).withWeight(600).withHeight(1.4).withColor(card.colors.text)
                }
                QText {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: card.q.secondLine || ""
                    textStyle: AppTheme.text.bodySmall.withSize(12).withHeight(1.5).withColor(card.q.secondDanger ? card.colors.danger : card.colors.textSecondary)
                }
                QText {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: card.q.thirdLine || ""
                    textStyle: AppTheme.text.bodySmall.withSize(12).withHeight(1.5).withColor(card.colors.textMuted)
                }
                DeskButton {
                    objectName: "routeBuyPack"
                    anchors.left: parent.left // the start side
                    visible: card.q.packShown === true
                    width: Math.min(implicitWidth, parent.width)
                    icon: "sparkle"
                    kind: card.q.packAccent ? DeskButtonKind.accent : DeskButtonKind.standard
                    color: card.q.packAccent ? card.route : undefined
                    label: card.q.packLabel || ""
                    busy: card.rp.purchaseBusy
                    run: function () {
                        buyDialog.open();
                    }
                }
            }
        }
    }

    DeskDialog {
        id: buyDialog
        objectName: "routeBuyDialog"
        title: card.rp.confirm.title || "" // qmllint disable type
        width: 420
        Column {
            width: parent.width
            spacing: 18
            QText {
                width: parent.width
                wrapMode: Text.Wrap
                text: card.rp.confirm.text || "" // qmllint disable type
                textStyle: AppTheme.text.bodyMedium.withSize(14).withHeight(1.6).withColor(card.colors.textSecondary)
            }
            Row {
                spacing: 8
                DeskButton {
                    kind: DeskButtonKind.accent
                    color: card.route
                    label: card.tx.buy
                    run: function () {
                        buyDialog.close();
                        card.rp.buy();
                    }
                }
                DeskButton {
                    kind: DeskButtonKind.subtle
                    label: card.tx.cancel
                    run: function () {
                        buyDialog.close();
                    }
                }
            }
        }
    }
}
