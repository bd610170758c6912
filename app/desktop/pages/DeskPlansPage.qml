import QtQuick
import Quelbor.App
import Quelbor.Kit
import Quelbor.Core
import Quelbor.Desk
import Quelbor.Features

// The subscription branch: the standing card, the period switch, the paid plans
// as cards that lead to checkout, the VAT note and four reassurances. Texts and
// decisions come from PlansPageModel.
DeskPage {
    id: root
    objectName: "deskPlansPage"

    readonly property var colors: AppPaletteContext.colors
    readonly property var controller: Billing.subscription
    function roleColor(role) {
        return colors.tone(role || "muted");
    }

    title: plans.texts.title
    subtitle: plans.texts.subtitle
    refresh: () => plans.refresh()
    actions: [
        DeskButton {
            objectName: "plansWallet"
            visible: Billing.walletShown
            label: plans.texts.wallet
            leading: Component {
                DeskPageIcon {
                    name: "wallet"
                }
            }
            run: () => AppRouter.push("/subscription/wallet")
        },
        DeskButton {
            objectName: "plansInvoices"
            label: plans.texts.invoices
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
            Stacked {
                id: body
                property var payload
                gap: 18

                Standing {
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
        }
    }

    // The standing of the subscription: days left, status, date, networks and automatic renewal.
    component Standing: DeskCard {
        id: standing
        property var s: ({})
        objectName: "plansStanding"
        readonly property color tone: root.roleColor(s.role || "accent")
        tint: tone

        Item {
            implicitHeight: standing.s.subscribed ? subscribed.implicitHeight : unsubscribed.implicitHeight

            Row {
                id: unsubscribed
                visible: standing.s.subscribed !== true
                width: parent.width
                spacing: 14
                DeskPageIcon {
                    name: "premium"
                    size: 28
                    color: standing.tone
                }
                Column {
                    width: parent.width - 42
                    spacing: 4
                    QText {
                        width: parent.width
                        text: standing.s.title || ""
                        textStyle: AppTheme.text.titleMedium.withSize(17).withWeight(700).withColor(root.colors.text)
                    }
                    QText {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: standing.s.text || ""
                        textStyle: AppTheme.text.bodyMedium.withSize(14).withColor(root.colors.textSecondary)
                    }
                }
            }

            Item {
                id: subscribed
                visible: standing.s.subscribed === true
                width: parent.width
                readonly property bool inRow: plans.standingInRow(width)
                implicitHeight: column.implicitHeight

                Column {
                    id: column
                    width: parent.width
                    spacing: 16
                    Row {
                        id: topRow
                        width: parent.width
                        height: Math.max(ring.height, facts.implicitHeight, rowBox.visible ? rowBox.height : 0)
                        spacing: 20
                        ProgressRing {
                            id: ring
                            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                            objectName: "plansRing"
                            size: 104
                            stroke: 10
                            value: standing.s.ring || 0
                            colors: [AppTheme.alpha(standing.tone, 0.5), standing.tone]
                            Column {
                                spacing: 0
                                QText {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: standing.s.days || ""
                                    textStyle: AppTheme.text.headlineMedium.withSize(26).withWeight(800).withHeight(1.2).withColor(root.colors.text)
                                }
                                QText {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: root.plans.texts.daysLeft
                                    textStyle: AppTheme.text.labelSmall.withSize(11.5).withColor(root.colors.textMuted)
                                }
                            }
                        }
                        Column {
                            id: facts
                            anchors.verticalCenter: parent.verticalCenter
                            width: topRow.width - ring.width - topRow.spacing - (rowBox.visible ? rowBox.width + topRow.spacing : 0)
                            spacing: 6
                            // The plan and its state at the start of the facts, with the lines under it.
                            Row {
                                width: parent.width
                                spacing: 10
                                QText {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: standing.s.planName || ""
                                    textStyle: AppTheme.text.titleLarge.withSize(19).withWeight(800).withColor(root.colors.text)
                                }
                                DeskPill {
                                    anchors.verticalCenter: parent.verticalCenter
                                    label: standing.s.statusLabel || ""
                                    color: root.roleColor(standing.s.statusRole)
                                }
                            }
                            QText {
                                objectName: "plansDateLine"
                                width: parent.width
                                wrapMode: Text.Wrap
                                text: standing.s.dateLine || ""
                                textStyle: AppTheme.text.bodyMedium.withSize(13.5).withColor(root.roleColor(standing.s.dateRole))
                            }
                            QText {
                                visible: (standing.s.renewalError || "") !== ""
                                width: parent.width
                                wrapMode: Text.Wrap
                                text: standing.s.renewalError || ""
                                textStyle: AppTheme.text.bodySmall.withSize(13).withColor(root.colors.danger)
                            }
                            Item {
                                width: parent.width
                                implicitHeight: networksLabel.implicitHeight
                                QText {
                                    id: networksLabel
                                    anchors.left: parent.left
                                    text: root.plans.texts.registeredNetworks
                                    textStyle: AppTheme.text.bodySmall.withSize(13).withColor(root.colors.textSecondary)
                                }
                                QText {
                                    anchors.right: parent.right
                                    text: standing.s.networks || ""
                                    textStyle: AppTheme.text.bodySmall.withSize(13).withWeight(700).withColor(root.colors.text)
                                }
                            }
                            MeterBar {
                                width: parent.width
                                value: standing.s.networksFraction || 0
                                color: root.roleColor(standing.s.networksRole)
                            }
                        }
                        RenewBox {
                            id: rowBox
                            visible: subscribed.inRow && standing.s.autoRenewAvailable === true
                            anchors.verticalCenter: parent.verticalCenter
                            width: 300
                            s: standing.s
                            tone: standing.tone
                        }
                    }
                    // Under the facts on a narrow card.
                    RenewBox {
                        visible: !subscribed.inRow && standing.s.autoRenewAvailable === true
                        width: column.width
                        s: standing.s
                        tone: standing.tone
                    }
                }
            }
        }
        Connections {
            target: root.controller
            function onSnack(tone, text) {
                if (tone === "failure")
                    QSnack.showProblem(standing, text);
                else
                    QSnack.showNote(standing, text);
            }
        }
    }

    // The automatic renewal: its switch (a spinner while it changes) and what it gives.
    component RenewBox: Rectangle {
        id: box
        property var s: ({})
        property color tone: root.colors.accent
        objectName: "plansAutoRenew"
        implicitHeight: renew.implicitHeight + 28
        height: implicitHeight
        radius: 12
        color: DeskTheme.look.fill
        border.width: 1
        border.color: root.colors.border
        Column {
            id: renew
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 14
            spacing: 6
            Item {
                width: parent.width
                implicitHeight: 32
                Row {
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    QGlyph {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "refresh"
                        size: 18
                        width: 18
                        height: 18
                        color: box.tone
                    }
                    QText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.plans.texts.autoRenew
                        textStyle: AppTheme.text.titleSmall.withSize(14).withWeight(700).withColor(root.colors.text)
                    }
                }
                QSwitch {
                    objectName: "plansAutoRenewSwitch"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !root.controller.autoRenewBusy
                    checked: box.s.autoRenew === true
                    // The press asks; the switch goes on showing what the service holds.
                    onToggled: {
                        root.controller.switchAutoRenew(checked);
                        checked = Qt.binding(() => box.s.autoRenew === true);
                    }
                }
                QSpinner {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.controller.autoRenewBusy
                    width: 18
                    height: 18
                    strokeWidth: 2
                    color: root.colors.accent
                }
            }
            QText {
                width: parent.width
                wrapMode: Text.Wrap
                text: box.s.autoRenewText || ""
                textStyle: AppTheme.text.bodySmall.withSize(12.5).withColor(root.colors.textSecondary)
            }
        }
    }

    // One paid plan: name and pill, description, the price of the period,
    // the features, and the buy or renew button at the bottom.
    component PlanCard: DeskCard {
        id: card
        required property var modelData
        required property int index
        property bool wide: false
        objectName: "planCard-" + index
        readonly property color highlight: root.roleColor(modelData.highlightRole)
        tint: modelData.highlighted ? highlight : undefined
        label: modelData.name || ""
        tap: modelData.current ? null : () => AppRouter.push(card.modelData.checkoutPath)

        Item {
            implicitHeight: top.implicitHeight + 18 + buy.height
            Column {
                id: top
                width: parent.width
                spacing: 10
                Item {
                    width: parent.width
                    implicitHeight: Math.max(name.implicitHeight, pill.implicitHeight)
                    QText {
                        id: name
                        anchors.left: parent.left
                        anchors.right: pill.visible ? pill.left : parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        elide: Text.ElideRight
                        text: card.modelData.name
                        textStyle: AppTheme.text.titleLarge.withSize(19).withWeight(800).withColor(root.colors.text)
                    }
                    DeskPill {
                        id: pill
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        visible: (card.modelData.pill.label || "") !== ""
                        label: card.modelData.pill.label || ""
                        color: root.roleColor(card.modelData.pill.role)
                        leading: Component {
                            DeskPageIcon {
                                name: card.modelData.pill.icon || "star"
                            }
                        }
                    }
                }
                QText {
                    visible: card.modelData.description !== ""
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: card.modelData.description
                    textStyle: AppTheme.text.bodySmall.withSize(13).withColor(root.colors.textSecondary)
                }
                Item {
                    id: priceBlock
                    objectName: "planPrice"
                    width: parent.width
                    implicitHeight: priceColumn.implicitHeight
                    clip: false
                    Column {
                        id: priceColumn
                        width: parent.width
                        spacing: 2
                        Row {
                            spacing: 6
                            width: parent.width
                            QText {
                                id: price
                                width: Math.min(implicitWidth, parent.width - unit.implicitWidth - 6)
                                fontSizeMode: Text.HorizontalFit
                                minimumPixelSize: 16
                                text: card.modelData.price
                                textStyle: AppTheme.text.headlineMedium.withSize(30).withWeight(800).withHeight(1.25).withColor(root.colors.text)
                            }
                            QText {
                                id: unit
                                anchors.baseline: price.baseline
                                text: card.modelData.priceUnit
                                textStyle: AppTheme.text.bodySmall.withSize(13).withColor(root.colors.textSecondary)
                            }
                        }
                        QText {
                            width: parent.width
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            text: card.modelData.secondLine
                            textStyle: AppTheme.text.bodySmall.withSize(12.5).withColor(root.colors.success)
                        }
                    }
                    // The price slides up and fades in whenever the period changes.
                    property string shown: plans.period
                    onShownChanged: if (!Motion.stillness)
                        swap.restart()
                    ParallelAnimation {
                        id: swap
                        NumberAnimation {
                            target: priceColumn
                            property: "opacity"
                            from: 0
                            to: 1
                            duration: Motion.of(380)
                            easing.type: Easing.OutCubic
                        }
                        NumberAnimation {
                            target: priceColumn
                            property: "y"
                            from: 0.35 * priceColumn.height
                            to: 0
                            duration: Motion.of(380)
                            easing.type: Easing.OutCubic
                        }
                    }
                }
                Rectangle {
                    width: parent.width
                    height: 1
                    color: root.colors.border
                }
                Repeater {
                    model: card.modelData.features
                    delegate: Row {
                        required property var modelData
                        width: parent ? parent.width : 0
                        spacing: 8
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 18
                            height: 18
                            radius: 9
                            color: AppTheme.alpha(card.modelData.highlighted ? card.highlight : root.colors.accent, 0.16)
                            QGlyph {
                                anchors.centerIn: parent
                                name: "check"
                                size: 12
                                width: 12
                                height: 12
                                color: card.modelData.highlighted ? card.highlight : root.colors.accent
                            }
                        }
                        QText {
                            width: parent.width - 26
                            wrapMode: Text.Wrap
                            text: modelData
                            textStyle: AppTheme.text.bodySmall.withSize(13).withColor(root.colors.text)
                        }
                    }
                }
            }
            DeskButton {
                id: buy
                objectName: "planBuy-" + card.index
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: card.wide ? undefined : top.bottom
                anchors.topMargin: card.wide ? 0 : 18
                anchors.bottom: card.wide ? parent.bottom : undefined
                large: true
                label: card.modelData.buyLabel
                kind: card.modelData.buyKind === "accent" ? DeskButtonKind.accent : DeskButtonKind.standard
                icon: card.modelData.current ? "refresh" : ""
                leading: card.modelData.current ? null : bagIcon
                run: () => AppRouter.push(card.modelData.checkoutPath)
                Component {
                    id: bagIcon
                    DeskPageIcon {
                        name: "card"
                    }
                }
            }
        }
    }
}
