import QtQuick
import Quelbor.Kit
import Quelbor.App
import Quelbor.Desk
import Quelbor.Features

// Now and then, at most three times: an invitation to follow the service's
// channels, with the pitch of the moment and one chip per channel. Nothing
// while no pitch is due or no channel is known.
Item {
    id: root
    objectName: "communityInviteCard"

    readonly property var colors: AppPaletteContext.colors
    readonly property var accounts: SocialAccounts.accounts
    readonly property var pitch: CommunityInvite.pitch
    readonly property bool shown: CommunityInvite.due && accounts.length > 0

    width: parent ? parent.width : implicitWidth
    visible: shown
    implicitWidth: 360
    implicitHeight: shown ? card.implicitHeight : 0

    Component.onCompleted: SocialAccounts.load()

    QCard {
        id: card
        width: root.width
        height: implicitHeight
        Column {
            width: parent.width
            spacing: 10
            Item {
                width: parent.width
                implicitHeight: Math.max(tile.height, heading.implicitHeight, later.implicitHeight)
                Rectangle {
                    id: tile
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    width: 34
                    height: 34
                    radius: 9
                    color: AppTheme.alpha(root.colors.brand, 0.12)
                    QGlyph {
                        anchors.centerIn: parent
                        name: root.pitch.icon || ""
                        size: 18
                        width: 18
                        height: 18
                        color: root.colors.accent
                    }
                }
                QText {
                    id: heading
                    anchors.left: tile.right
                    anchors.leftMargin: 12
                    anchors.right: later.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    wrapMode: Text.Wrap
                    textStyle: AppTheme.text.titleSmall
                    text: root.pitch.title || ""
                }
                QPressable {
                    id: later
                    objectName: "inviteLater"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: 36
                    implicitHeight: 36
                    semanticLabel: CommunityInvite.laterText
                    tap: function () {
                        CommunityInvite.dismiss();
                    }
                    HoverHandler {
                        id: laterHover
                    }
                    QGlyph {
                        anchors.centerIn: parent
                        name: "close"
                        size: 18
                        color: root.colors.textMuted
                    }
                    DeskToolTip {
                        visible: laterHover.hovered
                        text: CommunityInvite.laterText
                    }
                }
            }
            QText {
                width: parent.width
                wrapMode: Text.Wrap
                textStyle: AppTheme.text.bodySmall.withColor(root.colors.textSecondary)
                text: root.pitch.body || ""
            }
            Flow {
                width: parent.width
                spacing: 8
                Repeater {
                    model: root.accounts
                    QPressable {
                        // qmllint disable unqualified
                        id: chip
                        required property var modelData
                        required property int index
                        objectName: "accountChip"
                        implicitWidth: chipRow.implicitWidth + 24
                        implicitHeight: 34
                        semanticLabel: modelData.label
                        tap: function () {
                            CommunityInvite.joined();
                            const failure = SocialAccounts.open(index);
                            if (failure !== "")
                                QSnack.showProblem(root, failure);
                        }
                        Rectangle {
                            anchors.fill: parent
                            radius: 17
                            color: root.colors.surfaceRaised
                            border.width: 1
                            border.color: root.colors.border
                        }
                        Row {
                            id: chipRow
                            anchors.centerIn: parent
                            spacing: 6
                            QGlyph {
                                anchors.verticalCenter: parent.verticalCenter
                                name: chip.modelData.icon
                                size: 16
                                width: 16
                                height: 16
                                color: root.colors.textSecondary
                            }
                            QText {
                                anchors.verticalCenter: parent.verticalCenter
                                textStyle: AppTheme.text.labelLarge.withColor(root.colors.text)
                                text: chip.modelData.label
                            }
                        }
                        // qmllint enable unqualified
                    }
                }
            }
        }
    }
}
