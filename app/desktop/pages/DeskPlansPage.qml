import QtQuick
import Quelbor.App
import Quelbor.Kit
import Quelbor.Core
import Quelbor.Desk
import Quelbor.Features

// The subscription branch: the standing card, the period switch, the paid plans
// as cards that lead to checkout, the VAT note and four reassurances. Texts and
// decisions come from PlansPageModel; the standing card, its renewal box and the
// plan cards are in plans_page/.
DeskPage {
    id: root
    objectName: "deskPlansPage"

    readonly property var colors: AppPaletteContext.colors
    readonly property var controller: Billing.subscription

    title: plans.texts.title
    subtitle: plans.texts.subtitle
    refresh: () => plans.refresh()
    actions: [
        DeskButton {
            objectName: "plansWallet"
            visible: Billing.walletShown
            label: root.plans.texts.wallet
            leading: Component {
                DeskPageIcon {
                    name: "wallet"
                }
            }
            run: () => AppRouter.push("/subscription/wallet")
        },
        DeskButton {
            objectName: "plansInvoices"
            label: root.plans.texts.invoices
            leading: Component {
                DeskPageIcon {
                    name: "receipt"
                }
            }
            run: () => AppRouter.push("/subscription/invoices")
        }
    ]

    readonly property PlansPageModel plans: PlansPageModel {
        controller: root.controller
    }
    Component.onCompleted: controller.watch()
    Component.onDestruction: controller.unwatch()

    AsyncView {
        value: root.controller.state
        onRetry: root.controller.refreshDetached()
        loading: Component {
            SkeletonList {
                count: 2
                blockHeight: 160
            }
        }
        delegate: Component {
            // qmllint disable unqualified
            Stacked {
                id: body
                property var payload
                gap: 18

                Standing {
                    plans: root.plans
                    s: plans.standing
                }

                Item {
                    implicitHeight: Math.max(heading.implicitHeight, segments.implicitHeight)
                    QText {
                        id: heading
                        anchors.left: parent.left
                        anchors.right: segments.left
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        elide: Text.ElideRight
                        text: plans.heading
                        textStyle: AppTheme.text.titleLarge.withSize(20).withWeight(800).withColor(root.colors.text)
                    }
                    DeskSegments {
                        id: segments
                        objectName: "plansPeriod"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        segmentWidth: 150
                        labels: plans.segments
                        selected: plans.segment
                        onChanged: index => plans.choose(index)
                    }
                }

                QText {
                    objectName: "plansVat"
                    visible: plans.vatNote !== ""
                    wrapMode: Text.Wrap
                    text: plans.vatNote
                    textStyle: AppTheme.text.bodySmall.withSize(13).withColor(root.colors.textMuted)
                }

                Item {
                    id: cards
                    objectName: "plansCards"
                    readonly property bool wide: plans.cardsSideBySide(width, plans.cards.length)
                    readonly property real cardWidth: wide ? (width - (plans.cards.length - 1) * 14) / plans.cards.length : width
                    readonly property real tallest: {
                        let h = 0;
                        for (let i = 0; i < cardRepeater.count; ++i) {
                            const c = cardRepeater.itemAt(i);
                            if (c)
                                h = Math.max(h, c.implicitHeight);
                        }
                        return h;
                    }
                    implicitHeight: wide ? tallest : column.implicitHeight
                    Flow {
                        id: column
                        width: parent.width
                        spacing: 14
                        Repeater {
                            id: cardRepeater
                            model: plans.cards
                            delegate: PlanCard {
                                plans: root.plans
                                width: cards.cardWidth
                                height: cards.wide ? cards.tallest : implicitHeight
                                wide: cards.wide
                            }
                        }
                    }
                }

                Item {
                    objectName: "plansTrust"
                    implicitHeight: trust.implicitHeight
                    readonly property real needed: {
                        let w = 0;
                        for (let i = 0; i < trustRepeater.count; ++i) {
                            const c = trustRepeater.itemAt(i);
                            if (c)
                                w += c.implicitWidth + (i > 0 ? trust.spacing : 0);
                        }
                        return w;
                    }
                    Flow {
                        id: trust
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(parent.width, parent.needed + 1)
                        spacing: 22
                        Repeater {
                            id: trustRepeater
                            model: plans.trust
                            delegate: Row {
                                required property var modelData
                                spacing: 6
                                DeskPageIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: modelData.icon
                                    size: 16
                                    color: root.colors.textMuted
                                }
                                QText {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: modelData.text
                                    textStyle: AppTheme.text.bodySmall.withSize(12.5).withColor(root.colors.textMuted)
                                }
                            }
                        }
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}
