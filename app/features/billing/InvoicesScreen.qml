import QtQuick
import Quelbor.Kit
import Quelbor.Core
import Quelbor.Features

// The invoices, 20 at a time.
QListPage {
    id: root

    readonly property var controller: Billing.invoices
    readonly property billingTexts texts: Billing.texts
    function roleColor(role) {
        return colors.tone(role);
    }

    title: texts.invoicesTitle
    refresh: () => controller.refreshDetached()

    Component.onCompleted: controller.watch()
    Component.onDestruction: controller.unwatch()

    AsyncView {
        value: root.controller.state
        loading: Component {
            SkeletonList {
                count: 4
                blockHeight: 88
            }
        }
        onRetry: root.controller.refreshDetached()
        delegate: Component {
            // qmllint disable unqualified
            Column {
                id: body
                property var payload
                spacing: 12

                EmptyView {
                    width: parent.width
                    visible: body.payload.rows.length === 0
                    icon: "receipt"
                    title: root.texts.noInvoicesTitle
                    message: root.texts.noInvoicesText
                }
                Repeater {
                    model: body.payload.rows
                    delegate: QCard {
                        required property var modelData
                        width: body.width
                        tap: () => AppRouter.push("/subscription/invoices/" + modelData.id)
                        Item {
                            width: parent.width
                            implicitHeight: Math.max(info.implicitHeight, end.implicitHeight)
                            Column {
                                id: info
                                anchors.left: parent.left
                                anchors.right: end.left
                                anchors.rightMargin: 12
                                spacing: 4
                                QText {
                                    width: parent.width
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    textFormat: Text.PlainText
                                    textStyle: AppTheme.text.bodyMedium
                                    text: modelData.title
                                }
                                QText {
                                    width: parent.width
                                    textStyle: AppTheme.text.bodySmall.withColor(root.colors.textMuted)
                                    text: modelData.date
                                }
                            }
                            Column {
                                id: end
                                anchors.right: parent.right
                                spacing: 6
                                QText {
                                    anchors.right: parent.right
                                    textStyle: AppTheme.text.titleSmall
                                    text: "\u200F" + modelData.total
                                }
                                QChip {
                                    anchors.right: parent.right
                                    label: modelData.statusLabel
                                    color: root.roleColor(modelData.statusRole)
                                }
                            }
                        }
                    }
                }
                QButton {
                    visible: body.payload.hasMore
                    variant: "text"
                    label: root.texts.more
                    busy: root.controller.loadingMore
                    run: () => root.controller.loadMoreDetached()
                }
            }
            // qmllint enable unqualified
        }
    }
}
