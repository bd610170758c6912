import QtQuick
import Quelbor.Kit
import Quelbor.Desk
import Quelbor.Features
import Quelbor.App

// The subscription summary: a ring of the days left, the plan, its end and the
// way to the plans page.
DeskCard {
    id: root

    readonly property var plan: DeskHome.plan
    readonly property color tone: colors.tone(plan.tone)

    objectName: "homePlanCard"
    label: DeskHome.texts.planTitle
    tap: () => DeskHome.go("/subscription")

    Column {
        spacing: 16
        CardHeading {
            width: parent.width
            title: DeskHome.texts.planTitle
            color: root.tone
            glyph: QGlyph {
                name: "premium"
                size: 18
                width: 18
                height: 18
                color: root.tone
            }
            trailing: HomeChevron {
            }
        }
        HomeShimmer {
            visible: root.plan.loading
            width: parent.width
            height: 96
        }
        Item {
            visible: !root.plan.loading
            width: parent.width
            implicitHeight: Math.max(ring.height, texts.implicitHeight)
            ProgressRing {
                id: ring
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                size: 92
                stroke: 9
                value: root.plan.fraction
                colors: [AppTheme.alpha(root.tone, 0.6), root.tone]
                Column {
                    QText {
                        objectName: "planDays"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: root.plan.days
                        textStyle: AppTheme.text.titleLarge.withSize(22).withWeight(700).withHeight(1.1).withColor(root.colors.text).tabular()
                    }
                    QText {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: DeskHome.texts.days
                        textStyle: AppTheme.text.bodySmall.withSize(11).withHeight(1.2).withColor(root.colors.textMuted)
                    }
                }
            }
            Column {
                id: texts
                anchors.left: ring.right
                anchors.leftMargin: 16
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                QText {
                    objectName: "planName"
                    width: parent.width
                    elide: Text.ElideRight
                    text: root.plan.planName
                    textFormat: Text.PlainText
                    textStyle: AppTheme.text.titleMedium.withSize(18).withWeight(700).withHeight(1.3).withColor(root.colors.text)
                }
                QText {
                    objectName: "planLine"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: root.plan.line
                    textFormat: Text.PlainText
                    textStyle: AppTheme.text.bodySmall.withSize(12).withHeight(1.45).withColor(root.plan.urgent ? root.colors.warning : root.colors.textSecondary)
                }
                Item {
                    width: 1
                    height: 2
                }
                Item {
                    width: parent.width
                    height: planButton.implicitHeight
                    DeskButton {
                        id: planButton
                        objectName: "planButton"
                        anchors.left: parent.left
                        label: root.plan.button
                        kind: root.plan.buttonAccent ? DeskButtonKind.accent : DeskButtonKind.standard
                        run: () => DeskHome.go("/subscription")
                    }
                }
            }
        }
    }
}
