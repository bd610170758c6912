import QtQuick
import Quelbor.App
import Quelbor.Kit
import Quelbor.Core
import Quelbor.Desk
import Quelbor.Features

// One paid plan: name and pill, description, the price of the period,
// the features, and the buy or renew button at the bottom.
DeskCard {
    id: card
    required property PlansPageModel plans
    required property var modelData
    required property int index
    property bool wide: false
    objectName: "planCard-" + index
    readonly property color highlight: card.roleColor(modelData.highlightRole)
    tint: modelData.highlighted ? highlight : undefined
    label: modelData.name || ""
    function roleColor(role) {
        return colors.tone(role || "muted");
    }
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
                    textStyle: AppTheme.text.titleLarge.withSize(19).withWeight(800).withColor(card.colors.text)
                }
                DeskPill {
                    id: pill
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: (card.modelData.pill.label || "") !== ""
                    label: card.modelData.pill.label || ""
                    color: card.roleColor(card.modelData.pill.role)
                    leading: Component {
                        DeskPageIcon {
                            name: card.modelData.pill.icon || "star" // qmllint disable unqualified
                        }
                    }
                }
            }
            QText {
                visible: card.modelData.description !== ""
                width: parent.width
                wrapMode: Text.Wrap
                text: card.modelData.description
                textStyle: AppTheme.text.bodySmall.withSize(13).withColor(card.colors.textSecondary)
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
                            textStyle: AppTheme.text.headlineMedium.withSize(30).withWeight(800).withHeight(1.25).withColor(card.colors.text)
                        }
                        QText {
                            id: unit
                            anchors.baseline: price.baseline
                            text: card.modelData.priceUnit
                            textStyle: AppTheme.text.bodySmall.withSize(13).withColor(card.colors.textSecondary)
                        }
                    }
                    QText {
                        width: parent.width
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        text: card.modelData.secondLine
                        textStyle: AppTheme.text.bodySmall.withSize(12.5).withColor(card.colors.success)
                    }
                }
                // The price slides up and fades in whenever the period changes.
                property string shown: card.plans.period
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
                color: card.colors.border
            }
            Repeater {
                model: card.modelData.features
                delegate: Row {
                    // qmllint disable unqualified
                    required property var modelData
                    width: parent ? parent.width : 0
                    spacing: 8
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18
                        height: 18
                        radius: 9
                        color: AppTheme.alpha(card.modelData.highlighted ? card.highlight : card.colors.accent, 0.16)
                        QGlyph {
                            anchors.centerIn: parent
                            name: "check"
                            size: 12
                            width: 12
                            height: 12
                            color: card.modelData.highlighted ? card.highlight : card.colors.accent
                        }
                    }
                    QText {
                        width: parent.width - 26
                        wrapMode: Text.Wrap
                        text: modelData
                        textStyle: AppTheme.text.bodySmall.withSize(13).withColor(card.colors.text)
                    }
                    // qmllint enable unqualified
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
