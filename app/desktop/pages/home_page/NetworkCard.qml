import QtQuick
import Quelbor.Kit
import Quelbor.Desk
import Quelbor.Features
import Quelbor.App

// The network this computer is on: its public address and provider, whether
// the address is registered, and how many networks the account holds.
DeskCard {
    id: root

    readonly property var network: DeskHome.network

    objectName: "homeNetworkCard"
    label: DeskHome.texts.networkTitle
    tap: () => DeskHome.go("/account/addresses")

    Column {
        spacing: 14
        CardHeading {
            width: parent.width
            title: DeskHome.texts.networkTitle
            glyph: QGlyph {
                name: "router"
                size: 18
                width: 18
                height: 18
                color: root.colors.accent
            }
            trailing: DeskPill {
                objectName: "networkPill"
                label: root.network.pill
                color: root.colors.tone(root.network.pillTone)
            }
        }
        Column {
            width: parent.width
            spacing: 2
            QText {
                objectName: "networkIp"
                width: parent.width
                elide: Text.ElideRight
                maximumLineCount: 1
                LayoutMirroring.enabled: false
                horizontalAlignment: root.LayoutMirroring.enabled ? Text.AlignRight : Text.AlignLeft
                text: root.network.ip
                textFormat: Text.PlainText
                textStyle: AppTheme.text.titleMedium.withSize(18).withWeight(700).withHeight(1.3).withColor(root.colors.text).tabular()
            }
            QText {
                width: parent.width
                elide: Text.ElideRight
                maximumLineCount: 1
                text: root.network.org
                textFormat: Text.PlainText
                textStyle: AppTheme.text.bodySmall.withSize(12).withHeight(1.45).withColor(root.colors.textSecondary)
            }
        }
        QText {
            objectName: "networkError"
            visible: root.network.error !== ""
            width: parent.width
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            text: root.network.error
            textFormat: Text.PlainText
            textStyle: AppTheme.text.bodySmall.withSize(12).withHeight(1.45).withColor(root.colors.danger)
        }
        Column {
            visible: root.network.meter
            width: parent.width
            spacing: 8
            Item {
                width: parent.width
                height: Math.max(caption.implicitHeight, count.implicitHeight)
                QText {
                    id: caption
                    anchors.left: parent.left
                    anchors.right: count.left
                    anchors.rightMargin: 8
                    elide: Text.ElideRight
                    text: DeskHome.texts.registeredNetworks
                    textStyle: AppTheme.text.bodySmall.withSize(12).withHeight(1.45).withColor(root.colors.textMuted)
                }
                QText {
                    id: count
                    anchors.right: parent.right
                    text: root.network.count
                    textStyle: AppTheme.text.bodySmall.withSize(12).withHeight(1.45).withColor(root.colors.textSecondary)
                }
            }
            MeterBar {
                width: parent.width
                value: root.network.fraction
                color: root.colors.accent
                thickness: 6
            }
        }
    }
}
