import QtQuick
import Quelbor.Kit
import Quelbor.Desk
import Quelbor.Features
import Quelbor.App

// The connection's live activity over the last two minutes: queries per second
// and, while the route runs, its download and upload rates.
DeskCard {
    id: root

    readonly property var live: DeskHome.live
    readonly property color routeColor: colors.route

    objectName: "homeLiveCard"

    component Legend: Row {
        property color color
        property string text
        spacing: 6
        Rectangle {
            width: 10
            height: 10
            radius: 3
            color: parent.color
            anchors.verticalCenter: parent.verticalCenter
        }
        QText {
            text: parent.text
            textStyle: AppTheme.text.bodySmall.withSize(12).withHeight(1.3).withColor(AppPaletteContext.colors.textSecondary)
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    Column {
        spacing: 16
        CardHeading {
            width: parent.width
            title: DeskHome.texts.liveTitle
            subtitle: DeskHome.texts.liveSubtitle
            glyph: QGlyph {
                name: "monitor-heart"
                size: 18
                width: 18
                height: 18
                color: root.colors.accent
            }
            trailing: root.live.connected ? livePill : null
            DeskPill {
                id: livePill
                visible: root.live.connected
                label: DeskHome.texts.live
                color: root.colors.accent
                pulse: true
            }
        }
        Column {
            objectName: "livePlaceholder"
            visible: !root.live.chart
            width: parent.width
            height: 150
            topPadding: (height - icon.height - line.implicitHeight - 10) / 2
            spacing: 10
            QGlyph {
                id: icon
                anchors.horizontalCenter: parent.horizontalCenter
                name: "chart"
                size: 34
                width: 34
                height: 34
                color: AppTheme.alpha(root.colors.textMuted, 0.6)
            }
            QText {
                id: line
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: root.live.placeholder
                textStyle: AppTheme.text.bodySmall.withSize(12).withHeight(1.5).withColor(root.colors.textMuted)
            }
        }
        Column {
            visible: root.live.chart
            width: parent.width
            spacing: 12
            Flow {
                width: parent.width
                spacing: 16
                Legend {
                    color: root.colors.brand
                    text: root.live.dnsLegend
                }
                Legend {
                    visible: root.live.routed
                    color: root.routeColor
                    text: root.live.routeLegend
                }
            }
            LiveChart {
                objectName: "liveQueries"
                width: parent.width
                height: root.live.routed ? 90 : 150
                window: 60
                series: [[root.colors.brand, Telemetry.queryRate]]
            }
            LiveChart {
                objectName: "liveRoute"
                visible: root.live.routed
                width: parent.width
                height: 70
                window: 60
                series: [[root.routeColor, Telemetry.routeDown], [AppTheme.alpha(root.routeColor, 0.5), Telemetry.routeUp]]
            }
        }
    }
}
