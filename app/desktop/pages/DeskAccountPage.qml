import QtQuick
import Quelbor.App
import Quelbor.Kit
import Quelbor.Core
import Quelbor.Desk
import Quelbor.Features

// The account branch: the profile card with the sign-out, the nine tiles to
// the account's pages, and the social channels. Texts, tiles and decisions
// come from AccountPage.
DeskPage {
    id: root
    objectName: "deskAccountPage"

    readonly property var colors: AppPaletteContext.colors
    readonly property accountPageTexts texts: AccountPage.texts

    title: texts.title
    refresh: () => AccountPage.refresh()

    Component.onCompleted: {
        CurrentAccount.load();
        Billing.subscription.watch();
    }
    Component.onDestruction: Billing.subscription.unwatch()

    Column {
        spacing: 0

        DeskCard {
            id: profile
            objectName: "accountProfile"
            width: parent.width
            tint: root.colors.accent
            readonly property var p: AccountPage.profile

            Item {
                width: parent.width
                implicitHeight: Math.max(avatar.height, facts.implicitHeight, buttons.implicitHeight)

                Item {
                    id: avatar
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    width: 72
                    height: 72
                    QShadow {
                        cornerRadius: 36
                        shadows: DeskTheme.shadow(AppTheme.alpha(AppPaletteContext.colors.brand, 0.35), 0, 0, 22)
                    }
                    Canvas {
                        anchors.fill: parent
                        renderStrategy: Canvas.Cooperative
                        onPaint: {
                            const ctx = getContext("2d");
                            ctx.reset();
                            const g = ctx.createLinearGradient(0, 0, width, height);
                            g.addColorStop(0, AppPaletteContext.colors.brand);
                            g.addColorStop(1, AppPaletteContext.colors.routeBright);
                            ctx.fillStyle = g;
                            ctx.beginPath();
                            ctx.arc(width / 2, height / 2, width / 2, 0, 2 * Math.PI);
                            ctx.fill();
                        }
                    }
                    QText {
                        anchors.centerIn: parent
                        text: profile.p.initial || ""
                        textStyle: AppTheme.text.headlineMedium.withSize(28).withWeight(800).withHeight(1.2).withColor(AppPaletteContext.colors.onAvatar)
                    }
                }

                Column {
                    id: facts
                    anchors.left: avatar.right
                    anchors.leftMargin: 18
                    anchors.right: buttons.left
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    Row {
                        width: parent.width
                        spacing: 10
                        QText {
                            objectName: "accountName"
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, parent.width - (pill.visible ? pill.width + 10 : 0))
                            elide: Text.ElideRight
                            text: profile.p.name || ""
                            textStyle: AppTheme.text.titleLarge.withSize(20).withWeight(800).withColor(root.colors.text)
                        }
                        DeskPill {
                            id: pill
                            objectName: "accountPlan"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: (profile.p.plan || "") !== ""
                            label: profile.p.plan || ""
                            color: root.colors.accent
                            leading: Component {
                                DeskPageIcon {
                                    name: "premium"
                                }
                            }
                        }
                    }
                    QText {
                        objectName: "accountPhone"
                        width: parent.width
                        visible: (profile.p.phone || "") !== ""
                        text: profile.p.phone || ""
                        textStyle: AppTheme.text.bodyMedium.withSize(14).withColor(root.colors.textSecondary)
                    }
                }

                Row {
                    id: buttons
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    DeskButton {
                        objectName: "accountProfileButton"
                        label: root.texts.profile
                        leading: Component {
                            DeskPageIcon {
                                name: "person"
                            }
                        }
                        run: () => AppRouter.push("/account/profile")
                    }
                    DeskButton {
                        objectName: "accountSignOut"
                        label: root.texts.signOut
                        icon: "logout"
                        kind: DeskButtonKind.subtle
                        color: root.colors.danger
                        busy: AccountPage.signingOut
                        run: AccountPage.signingOut ? null : () => confirm.open()
                    }
                }
            }
        }

        // Not laid out: the question before the sign-out, made when it is asked.
        Loader {
            id: confirm
            width: 0
            height: 0
            active: false
            function open() {
                active = true;
                item.open(); // qmllint disable type
            }
            sourceComponent: QConfirmDialog {
                // qmllint disable unqualified
                objectName: "accountSignOutConfirm"
                title: root.texts.confirmTitle
                message: root.texts.confirmText
                cancelLabel: root.texts.stay
                confirmLabel: root.texts.signOut
                onConfirmed: AccountPage.signOut()
                // qmllint enable unqualified
            }
        }

        InlineMessage {
            objectName: "accountSignOutError"
            width: parent.width
            message: AccountPage.signOutError
        }

        Item {
            width: 1
            height: 18
        }

        Flow {
            id: grid
            objectName: "accountTiles"
            width: parent.width
            spacing: 14
            readonly property real tileWidth: AccountPage.tileWidth(width, AccountPage.columnsFor(width))
            Repeater {
                model: AccountPage.tiles
                delegate: DeskCard {
                    // qmllint disable unqualified
                    id: tile
                    required property var modelData
                    required property int index
                    objectName: "accountTile-" + index
                    width: grid.tileWidth
                    insets: 16
                    label: tile.modelData.title
                    tap: () => AppRouter.push(tile.modelData.route)
                    Item {
                        width: parent.width
                        implicitHeight: Math.max(44, words.implicitHeight)
                        Item {
                            id: mark
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            width: 44
                            height: 44
                            Canvas {
                                anchors.fill: parent
                                renderStrategy: Canvas.Cooperative
                                readonly property color tone: tile.modelData.color
                                onToneChanged: requestPaint()
                                onPaint: {
                                    const ctx = getContext("2d");
                                    ctx.reset();
                                    const g = ctx.createLinearGradient(0, 0, width, height);
                                    g.addColorStop(0, AppTheme.alpha(tone, 0.28));
                                    g.addColorStop(1, AppTheme.alpha(tone, 0.10));
                                    ctx.fillStyle = g;
                                    ctx.beginPath();
                                    ctx.roundedRect(0, 0, width, height, 12, 12);
                                    ctx.fill();
                                }
                            }
                            DeskPageIcon {
                                anchors.centerIn: parent
                                name: tile.modelData.icon
                                size: 22
                                color: tile.modelData.color
                            }
                            Rectangle {
                                objectName: "accountTileBadge"
                                visible: tile.modelData.badge > 0
                                property bool decorative: true
                                anchors.right: parent.right
                                anchors.top: parent.top
                                anchors.rightMargin: -6
                                anchors.topMargin: -6
                                height: 18
                                width: Math.max(18, badgeText.implicitWidth + 8)
                                radius: 9
                                color: root.colors.danger
                                QText {
                                    id: badgeText
                                    anchors.centerIn: parent
                                    text: tile.modelData.badgeText
                                    textStyle: AppTheme.text.labelSmall.withSize(11).withWeight(700).withColor("white")
                                }
                            }
                        }
                        Column {
                            id: words
                            anchors.left: mark.right
                            anchors.leftMargin: 14
                            anchors.right: chevron.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 3
                            QText {
                                width: parent.width
                                elide: Text.ElideRight
                                text: tile.modelData.title
                                textStyle: AppTheme.text.titleSmall.withSize(15).withWeight(700).withColor(root.colors.text)
                            }
                            QText {
                                objectName: "accountTileSubtitle"
                                width: parent.width
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                // Right to left even when the text opens with a Latin word.
                                text: "\u200F" + tile.modelData.subtitle
                                textStyle: AppTheme.text.bodySmall.withSize(12.5).withColor(root.colors.textSecondary)
                            }
                        }
                        QGlyph {
                            id: chevron
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            name: "chevron-left"
                            size: 18
                            width: 18
                            height: 18
                            color: root.colors.textMuted
                        }
                    }
                    // qmllint enable unqualified
                }
            }
        }

        // The service's social channels, 26 px below the tiles; nothing while none are known.
        Column {
            id: social
            objectName: "socialSection"
            readonly property var accounts: SocialAccounts.accounts
            width: parent.width
            visible: accounts.length > 0
            topPadding: 26
            spacing: 12
            Component.onCompleted: SocialAccounts.load()

            QText {
                width: parent.width
                text: SocialAccounts.rowTitle
                textStyle: AppTheme.text.titleMedium.withSize(17).withWeight(700).withColor(root.colors.text)
            }
            Flow {
                width: parent.width
                spacing: 10
                Repeater {
                    model: social.accounts
                    SocialButton {
                    }
                }
            }
        }
    }

    // One channel: its icon, the label with the handle under it, and the
    // arrow of a link that leaves the application.
    component SocialButton: Rectangle {
        // qmllint disable unqualified
        id: button
        required property var modelData
        required property int index
        objectName: "socialButton-" + index
        implicitWidth: line.implicitWidth + 28
        implicitHeight: Math.max(line.implicitHeight + 20, 52)
        radius: 14
        color: over.hovered ? DeskTheme.look.fillHover : root.colors.surface
        border.width: 1
        border.color: root.colors.border
        activeFocusOnTab: true
        Accessible.role: Accessible.Link
        Accessible.name: modelData.handle ? modelData.label + " " + modelData.handle : modelData.label
        Accessible.focusable: true
        Accessible.onPressAction: button.open()
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true;
                button.open();
            }
        }
        function open() {
            const failure = SocialAccounts.open(index);
            if (failure !== "")
                QSnack.showProblem(root, failure);
        }
        Behavior on color  {
            ColorAnimation {
                duration: Motion.of(160)
            }
        }
        Rectangle {
            // Keyboard focus: the theme's focus colour over the fill.
            anchors.fill: parent
            radius: parent.radius
            color: DeskTheme.look.focus
            visible: button.activeFocus
        }
        Row {
            id: line
            anchors.centerIn: parent
            spacing: 10
            QGlyph {
                anchors.verticalCenter: parent.verticalCenter
                name: button.modelData.icon
                size: 20
                width: 20
                height: 20
                color: root.colors.textSecondary
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                QText {
                    text: button.modelData.label
                    textStyle: AppTheme.text.labelLarge.withSize(14).withWeight(600).withColor(root.colors.text)
                }
                QText {
                    visible: text !== ""
                    text: button.modelData.handle
                    textStyle: AppTheme.text.bodySmall.withColor(root.colors.textMuted)
                }
            }
            QGlyph {
                anchors.verticalCenter: parent.verticalCenter
                name: "link-outside"
                size: 16
                width: 16
                height: 16
                color: root.colors.textMuted
            }
        }
        HoverHandler {
            id: over
            cursorShape: Qt.PointingHandCursor
        }
        TapHandler {
            onTapped: button.open()
        }
        // qmllint enable unqualified
    }
}
