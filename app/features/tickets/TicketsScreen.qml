import QtQuick
import QtQuick.Templates as T
import Quelbor.Kit
import Quelbor.Core
import Quelbor.App
import Quelbor.Features

// "پشتیبانی": the assistant first, then the tickets; a new ticket is written in
// the composer sheet. A refused ticket keeps its text for the next opening.
QListPage {
    id: page
    objectName: "ticketsScreen"

    readonly property var colors: AppPaletteContext.colors
    function compose() {
        composer.open();
    }
    property TicketComposeSheet composer: TicketComposeSheet {
    }
    function toneColor(tone) {
        return tone === "muted" ? colors.textMuted : tone === "success" ? colors.success : tone === "warning" ? colors.warning : colors.info;
    }
    title: TicketsTexts.title
    refresh: function () {
        Tickets.refreshDetached();
    }
    Component.onCompleted: Tickets.load()
    property Connections draftEvents: Connections {
        target: TicketDraft
        function onCreated(id) {
            if (id > 0)
                AppRouter.push("/account/tickets/" + id);
        }
        function onFailed(message) {
            QSnack.showProblem(page, message);
        }
    }

    floatingActionButton: QButton {
        objectName: "newTicketButton"
        visible: Tickets.mayOpenTicket
        expand: false
        icon.name: "plus"
        label: TicketDraft.texts.newTicket
        run: () => page.compose()
    }

    QCard {
        semanticLabel: askTitle.text
        tap: function () {
            AppRouter.push("/account/assistant");
        }
        Row {
            width: parent.width
            spacing: 12
            QGlyph {
                name: "chat"
                size: 20
                color: page.colors.accent
            }
            Column {
                width: parent.width - 64
                QText {
                    id: askTitle
                    textStyle: AppTheme.text.titleSmall
                    text: TicketsTexts.askFirst
                }
                QText {
                    textStyle: AppTheme.text.bodySmall.withColor(page.colors.textSecondary)
                    text: TicketsTexts.askFirstNote
                }
            }
            QChevron {
            }
        }
    }

    AsyncView {
        value: Tickets.value
        onRetry: Tickets.refreshDetached()
        delegate: Component {
            // qmllint disable unqualified
            Column {
                property var payload
                spacing: 8
                QCard {
                    width: parent.width
                    visible: payload && !payload.mayOpenTicket
                    Column {
                        width: parent.width
                        spacing: 8
                        Row {
                            spacing: 8
                            QGlyph {
                                name: "premium"
                                size: 20
                                color: page.colors.brand
                            }
                            QText {
                                textStyle: AppTheme.text.titleSmall
                                text: TicketsTexts.needsPlan
                            }
                        }
                        QText {
                            width: parent.width
                            wrapMode: Text.Wrap
                            textStyle: AppTheme.text.bodySmall.withColor(page.colors.textMuted)
                            text: payload && payload.message !== "" ? payload.message : TicketsTexts.needsPlanNote
                        }
                        QText {
                            width: parent.width
                            wrapMode: Text.Wrap
                            visible: payload && payload.hasOpenThreads
                            textStyle: AppTheme.text.bodySmall.withColor(page.colors.textMuted)
                            text: TicketsTexts.openStayOpen
                        }
                        QButton {
                            label: TicketsTexts.seePlans
                            run: function () {
                                AppRouter.push("/subscription");
                            }
                        }
                    }
                }
                EmptyView {
                    width: parent.width
                    visible: payload && payload.mayOpenTicket && payload.items.length === 0
                    icon: "support_agent"
                    title: TicketsTexts.emptyTitle
                    message: TicketsTexts.emptyMessage
                    action: QButton {
                        objectName: "writeTicketButton"
                        expand: false
                        label: TicketDraft.texts.write
                        run: () => page.compose()
                    }
                }
                Repeater {
                    model: payload ? payload.items : []
                    QCard {
                        required property var modelData
                        width: parent.width
                        semanticLabel: modelData.subject || ""
                        highlighted: modelData.unread
                        tap: function () {
                            AppRouter.push("/account/tickets/" + modelData.id);
                        }
                        Column {
                            width: parent.width
                            spacing: 6
                            Row {
                                width: parent.width
                                spacing: 8
                                QText {
                                    width: parent.width - chip.width - 8
                                    elide: Text.ElideRight
                                    textStyle: AppTheme.text.titleSmall.withWeight(modelData.unread ? 700 : 500)
                                    text: modelData.subject
                                }
                                QChip {
                                    id: chip
                                    label: modelData.statusLabel
                                    color: page.toneColor(modelData.statusTone)
                                }
                            }
                            QText {
                                width: parent.width
                                textStyle: AppTheme.text.labelSmall.withColor(page.colors.textMuted)
                                text: "#" + modelData.number + " · " + modelData.department + (modelData.ago !== "" ? " · " + modelData.ago : "")
                            }
                        }
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}
