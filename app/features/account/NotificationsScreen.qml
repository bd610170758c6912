import QtQuick
import Quelbor.Kit
import Quelbor.Features

// "اعلان‌ها": the account's notifications; tapping an unread one marks it read.
QListPage {
    id: page
    objectName: "notificationsScreen"

    readonly property var colors: AppPaletteContext.colors
    title: AccountTexts.notificationsTitle
    refresh: function () {
        Notifications.refreshDetached();
    }
    Component.onCompleted: Notifications.load()
    property Connections failures: Connections {
        target: Notifications
        function onMarkAllFailed(message) {
            QSnack.showProblem(page, message);
        }
    }

    actions: [
        QButton {
            objectName: "markAllRead"
            visible: Notifications.anyUnread
            variant: "text"
            expand: false
            label: AccountTexts.markAllRead
            run: function () {
                Notifications.markAllReadDetached();
            }
        }
    ]

    AsyncView {
        value: Notifications.value
        onRetry: Notifications.refreshDetached()
        delegate: Component {
            // qmllint disable unqualified
            Column {
                property var payload
                spacing: 8
                EmptyView {
                    width: parent.width
                    visible: payload && payload.length === 0
                    icon: "inbox"
                    title: AccountTexts.emptyTitle
                    message: AccountTexts.emptyMessage
                }
                Repeater {
                    model: payload || []
                    QCard {
                        required property var modelData
                        width: parent.width
                        semanticLabel: modelData.title || ""
                        highlighted: !modelData.read
                        tap: modelData.read ? null : function () {
                            Notifications.markReadDetached(modelData.id);
                        }
                        Row {
                            spacing: 12
                            QGlyph {
                                name: modelData.icon
                                size: 20
                                color: modelData.read ? page.colors.textMuted : page.colors.accent
                            }
                            Column {
                                width: parent.width - 32
                                spacing: 4
                                QText {
                                    width: parent.width
                                    wrapMode: Text.Wrap
                                    textStyle: AppTheme.text.titleSmall.withWeight(modelData.read ? 500 : 700)
                                    text: modelData.title
                                }
                                QText {
                                    width: parent.width
                                    wrapMode: Text.Wrap
                                    textStyle: AppTheme.text.bodySmall.withColor(page.colors.textSecondary)
                                    text: modelData.body
                                }
                                QText {
                                    visible: modelData.ago !== ""
                                    textStyle: AppTheme.text.labelSmall.withColor(page.colors.textMuted)
                                    text: modelData.ago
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
