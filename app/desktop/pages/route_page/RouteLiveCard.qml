import QtQuick
import Quelbor.Kit
import Quelbor.Desk
import Quelbor.Features

// The route's live traffic: the two rates, their chart and the applications
// that use the route most, while the route runs on this connection.
DeskCard {
    id: liveCard

    required property RoutePageModel rp
    readonly property routePageTexts tx: rp.texts
    readonly property color route: AppPaletteContext.colors.route

    objectName: "routeLiveCard"
    tint: rp.live ? route : undefined
    Column {
        width: parent.width
        spacing: 14
        CardHeading {
            width: parent.width
            icon: "sparkle"
            color: liveCard.route
            title: liveCard.tx.liveTitle
            subtitle: liveCard.tx.liveSubtitle
            trailing: DeskPill {
                visible: liveCard.rp.live
                label: liveCard.tx.livePill
                color: liveCard.route
                pulse: true
            }
        }
        QText {
            visible: !liveCard.rp.live
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            topPadding: 6
            bottomPadding: 6
            text: liveCard.rp.liveIdleText
            textStyle: AppTheme.text.bodyMedium.withSize(13).withHeight(1.6).withColor(liveCard.colors.textMuted)
        }
        Row {
            visible: liveCard.rp.live
            width: parent.width
            Figure {
                width: parent.width / 2
                label: liveCard.tx.down
                text: liveCard.rp.downRate
                color: liveCard.route
            }
            Figure {
                width: parent.width / 2
                label: liveCard.tx.up
                text: liveCard.rp.upRate
            }
        }
        LiveChart {
            visible: liveCard.rp.live
            width: parent.width
            height: 100
            window: 60
            series: [[liveCard.route, liveCard.rp.downSeries], [AppTheme.alpha(liveCard.colors.brand, 0.8), liveCard.rp.upSeries]]
        }
        Repeater {
            model: liveCard.rp.live ? liveCard.rp.liveRows : []
            Column {
                // qmllint disable unqualified
                required property var modelData
                width: liveCard.width - 40
                spacing: 6
                Item {
                    width: parent.width
                    implicitHeight: rowName.implicitHeight
                    QText {
                        id: rowName
                        anchors.left: parent.left
                        anchors.right: rowTotal.left
                        anchors.rightMargin: 8
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        textFormat: Text.PlainText
                        text: modelData.name
                        textStyle: AppTheme.text.titleSmall.withSize(13).withWeight(600).withColor(liveCard.colors.text)
                    }
                    QText {
                        id: rowTotal
                        anchors.right: parent.right
                        text: modelData.total
                        textStyle: AppTheme.text.bodySmall.withSize(12).withColor(liveCard.colors.textSecondary)
                    }
                }
                MeterBar {
                    width: parent.width
                    thickness: 5
                    value: modelData.fraction
                    color: liveCard.route
                }
                // qmllint enable unqualified
            }
        }
    }
}
