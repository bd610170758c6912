import QtQuick
import Quelbor.Kit
import Quelbor.Desk
import Quelbor.Features

// The route's two settings: the kill switch and the small packets.
DeskCard {
    id: settingsCard

    required property RoutePageModel rp
    readonly property routePageTexts tx: rp.texts
    readonly property color route: AppPaletteContext.colors.route

    objectName: "routeSettingsCard"
    Column {
        width: parent.width
        spacing: 8
        CardHeading {
            width: parent.width
            icon: "tune"
            color: settingsCard.route
            title: settingsCard.tx.settingsTitle
        }
        RouteOptionRow {
            objectName: "routeKillSwitch"
            width: parent.width
            icon: "shield"
            title: settingsCard.tx.killTitle
            text: settingsCard.tx.killText
            tint: settingsCard.route
            value: settingsCard.rp.killSwitch
            onChangedTo: value => settingsCard.rp.setKillSwitch(value)
        }
        RouteOptionRow {
            objectName: "routeSmallPackets"
            width: parent.width
            icon: "wifi"
            title: settingsCard.tx.mtuTitle
            text: settingsCard.tx.mtuText
            tint: settingsCard.route
            value: settingsCard.rp.smallPackets
            onChangedTo: value => settingsCard.rp.setSmallPackets(value)
        }
    }
}
