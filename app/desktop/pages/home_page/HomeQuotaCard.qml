import QtQuick
import Quelbor.Kit
import Quelbor.Desk
import Quelbor.Features
import Quelbor.App

// The route's volume this month: a ring of the share used and what is left,
// or the route feature's promotion for plans without it.
DeskCard {
    id: root

    readonly property var quota: DeskHome.quota
    readonly property color routeColor: colors.route
    readonly property var ringColors: quota.ringTone === "danger" ? [colors.danger, colors.danger] : quota.ringTone === "warning" ? [colors.warning, colors.warning] : [AppTheme.alpha(routeColor, 0.55), routeColor]

    objectName: "homeQuotaCard"
    label: DeskHome.texts.quotaTitle
    tap: () => DeskHome.go("/route")

    Column {
        spacing: 16
        CardHeading {
            width: parent.width
            icon: "bolt"
            title: DeskHome.texts.quotaTitle
            subtitle: DeskHome.texts.quotaSubtitle
            color: root.routeColor
            trailing: HomeChevron {
            }
        }
        QText {
            visible: root.quota.mode === "failed"
            width: parent.width
            wrapMode: Text.Wrap
            text: DeskHome.texts.quotaUnavailable
            textStyle: AppTheme.text.bodySmall.withSize(12).withHeight(1.45).withColor(root.colors.textMuted)
        }
        HomeShimmer {
            visible: root.quota.mode === "loading"
            width: parent.width
            height: 92
        }
        QText {
            objectName: "quotaPromotion"
            visible: root.quota.mode === "promotion"
            width: parent.width
            wrapMode: Text.Wrap
            text: DeskHome.texts.quotaPromotion
            textStyle: AppTheme.text.bodySmall.withSize(12).withHeight(1.7).withColor(root.colors.textSecondary)
        }
        Item {
            visible: root.quota.mode === "eligible"
            width: parent.width
            implicitHeight: Math.max(ring.height, texts.implicitHeight)
            ProgressRing {
                id: ring
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                size: 92
                stroke: 9
                value: root.quota.fraction
                colors: root.ringColors
                QText {
                    objectName: "quotaPercent"
                    text: root.quota.percent
                    textStyle: AppTheme.text.titleLarge.withSize(20).withWeight(700).withHeight(1.1).withColor(root.colors.text).tabular()
                }
            }
            Column {
                id: texts
                anchors.left: ring.right
                anchors.leftMargin: 16
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                QText {
                    objectName: "quotaLeft"
                    width: parent.width
                    elide: Text.ElideRight
                    text: root.quota.left
                    textStyle: AppTheme.text.titleMedium.withSize(18).withWeight(700).withHeight(1.3).withColor(root.colors.text)
                }
                QText {
                    width: parent.width
                    elide: Text.ElideRight
                    text: root.quota.of
                    textStyle: AppTheme.text.bodySmall.withSize(12).withHeight(1.45).withColor(root.colors.textSecondary)
                }
                QText {
                    visible: root.quota.usedUp
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: DeskHome.texts.quotaUsedUp
                    textStyle: AppTheme.text.bodySmall.withSize(12).withHeight(1.45).withColor(root.colors.danger)
                }
            }
        }
    }
}
