import QtQuick
import Quelbor.Kit
import Quelbor.Desk
import Quelbor.Features

// The services the route is prepared for, one pill each.
DeskCard {
    id: card

    required property RoutePageModel rp
    readonly property routePageTexts tx: rp.texts
    readonly property color route: AppPaletteContext.colors.route

    objectName: "routeSupportedCard"
    Column {
        width: parent.width
        spacing: 14
        CardHeading {
            width: parent.width
            icon: "check"
            color: card.route
            title: card.tx.supportedTitle
            subtitle: card.tx.supportedSubtitle
        }
        Flow {
            width: parent.width
            spacing: 8
            Repeater {
                model: card.rp.supported
                Rectangle {
                    // qmllint disable unqualified
                    required property string modelData
                    width: Math.min(nameText.implicitWidth + 24, parent.width)
                    height: nameText.implicitHeight + 10
                    radius: height / 2
                    color: AppTheme.alpha(card.route, 0.08)
                    border.width: 1
                    border.color: AppTheme.alpha(card.route, 0.3)
                    QText {
                        id: nameText
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, parent.width - 24)
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        text: parent.modelData
                        textStyle: AppTheme.text.labelMedium.withSize(12).withWeight(600).withHeight(1.3).withColor(card.colors.text)
                    }
                    // qmllint enable unqualified
                }
            }
        }
    }
}
