import QtQuick
import Quelbor.Kit
import Quelbor.App
import Quelbor.Desk
import Quelbor.Features

// The service's channels as a row of icons under a title; nothing while none
// are known. A channel opens through the checked link opener.
Item {
    id: root
    objectName: "socialIconRow"

    readonly property var colors: AppPaletteContext.colors
    readonly property var accounts: SocialAccounts.accounts
    readonly property bool shown: accounts.length > 0

    width: parent ? parent.width : implicitWidth
    visible: shown
    implicitWidth: 360
    implicitHeight: shown ? card.implicitHeight : 0

    Component.onCompleted: SocialAccounts.load()

    QCard {
        id: card
        width: root.width
        height: implicitHeight
        verticalInsets: 10
        Item {
            width: parent.width
            implicitHeight: Math.max(title.implicitHeight, icons.implicitHeight)
            QText {
                id: title
                anchors.left: parent.left
                anchors.right: icons.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideRight
                textStyle: AppTheme.text.titleSmall
                text: SocialAccounts.rowTitle
            }
            Row {
                id: icons
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Repeater {
                    model: root.accounts
                    QPressable {
                        // qmllint disable unqualified
                        id: button
                        required property var modelData
                        required property int index
                        objectName: "socialIcon"
                        implicitWidth: 40
                        implicitHeight: 40
                        semanticLabel: modelData.label
                        tap: function () {
                            const failure = SocialAccounts.open(index);
                            if (failure !== "")
                                QSnack.showProblem(root, failure);
                        }
                        HoverHandler {
                            id: hover
                        }
                        Rectangle {
                            anchors.fill: parent
                            radius: 12
                            color: hover.hovered ? AppTheme.alpha(root.colors.text, 0.06) : "transparent"
                        }
                        QGlyph {
                            anchors.centerIn: parent
                            name: button.modelData.icon
                            size: 20
                            width: 20
                            height: 20
                            color: root.colors.textSecondary
                        }
                        DeskToolTip {
                            visible: hover.hovered
                            text: button.modelData.label
                        }
                        // qmllint enable unqualified
                    }
                }
            }
        }
    }
}
