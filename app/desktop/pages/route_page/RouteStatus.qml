import QtQuick
import Quelbor.Kit
import Quelbor.Desk
import Quelbor.Core
import Quelbor.Features
import Quelbor.App

// The top of the route page: the state banner with its bolt and button while
// the account has the route, else the offer of the plans that have it.
Item {
    id: root

    required property RoutePageModel rp
    readonly property routePageTexts tx: rp.texts
    readonly property color route: AppPaletteContext.colors.route
    readonly property var colors: AppPaletteContext.colors

    objectName: "routeTop"
    implicitHeight: rp.eligible ? banner.implicitHeight : promo.implicitHeight

    DeskCard {
        id: banner
        objectName: "routeBanner"
        visible: root.rp.eligible
        width: parent.width
        readonly property var view: root.rp.banner
        readonly property color stateColor: root.colors.tone(view.tone)
        tint: view.active ? stateColor : undefined
        Item {
            width: parent.width
            implicitHeight: Math.max(52, bannerTexts.implicitHeight, bannerButton.implicitHeight)
            RouteBolt {
                id: bannerBolt
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                active: banner.view.active
                tint: banner.stateColor
            }
            Column {
                id: bannerTexts
                anchors.left: bannerBolt.right
                anchors.leftMargin: 16
                anchors.right: bannerButton.left
                anchors.rightMargin: bannerButton.visible ? 16 : 0
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                QText {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: banner.view.title
                    textStyle: AppTheme.text.titleMedium.withSize(18).withWeight(700).withHeight(1.35).withColor(banner.view.active ? banner.stateColor : root.colors.text)
                }
                QText {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: banner.view.text
                    textStyle: AppTheme.text.bodyMedium.withSize(13).withHeight(1.6).withColor(root.colors.textSecondary)
                }
            }
            DeskButton {
                id: bannerButton
                objectName: "routeBannerButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: banner.view.action !== ""
                width: visible ? implicitWidth : 0
                kind: DeskButtonKind.accent
                label: banner.view.action === "apply" ? root.tx.apply : root.tx.connect
                icon: banner.view.action === "apply" ? "refresh" : "power"
                color: banner.view.action === "apply" ? root.route : undefined
                run: function () {
                    root.rp.bannerAction();
                }
            }
        }
    }

    DeskCard {
        id: promo
        objectName: "routePromo"
        visible: !root.rp.eligible
        width: parent.width
        insets: 28
        radius: 20
        tint: root.route
        Item {
            width: parent.width
            implicitHeight: Math.max(52, promoColumn.implicitHeight)
            RouteBolt {
                id: promoBolt
                anchors.left: parent.left
                anchors.top: parent.top
                active: !root.rp.eligible
                tint: root.route
            }
            Column {
                id: promoColumn
                anchors.left: promoBolt.right
                anchors.leftMargin: 20
                anchors.right: parent.right
                spacing: 12
                QText {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: root.tx.promoTitle
                    textStyle: AppTheme.text.titleLarge.withSize(22).withWeight(700).withHeight(1.4).withColor(root.colors.text)
                }
                Repeater {
                    model: root.tx.promoPoints
                    Row {
                        // qmllint disable unqualified
                        required property string modelData
                        required property int index
                        width: promoColumn.width
                        spacing: 10
                        QGlyph {
                            width: 18
                            height: 18
                            anchors.verticalCenter: parent.verticalCenter
                            name: ["bolt", "mic", "tune", "globe"][index]
                            color: root.route
                        }
                        QText {
                            width: parent.width - 28
                            wrapMode: Text.Wrap
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData
                            textStyle: AppTheme.text.bodyMedium.withSize(14).withHeight(1.6).withColor(root.colors.textSecondary)
                        }
                        // qmllint enable unqualified
                    }
                }
                DeskButton {
                    objectName: "routePromoPlans"
                    anchors.left: parent.left // the start side
                    large: true
                    kind: DeskButtonKind.accent
                    color: root.route
                    icon: "sparkle"
                    label: root.tx.promoButton
                    run: function () {
                        AppRouter.go("/subscription");
                    }
                }
            }
        }
    }
}
