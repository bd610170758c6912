import QtQuick
import Quelbor.Kit
import Quelbor.Core
import Quelbor.App
import Quelbor.Features

// One ticket's conversation: the header, the messages (each enters once), and
// under them the answer box, or the closed strip once the ticket is closed.
// New messages pull the list to its end.
QListPage {
    id: page
    objectName: "ticketThreadScreen"

    property int ticketId: 0
    readonly property TicketThreadModel model: TicketThreadModel {
        ticketId: page.ticketId // qmllint disable type
    }
    readonly property var thread: model.thread
    readonly property var answer: model.answer
    readonly property ticketThreadTexts texts: model.texts
    readonly property bool hasThread: thread !== null && thread.hasThread
    readonly property bool closed: thread !== null && thread.closed
    function tone(name) {
        return name === "muted" ? colors.textMuted : colors.info;
    }

    title: thread ? thread.title : ""
    animate: false
    bottomSpace: 16
    refresh: function () {
        if (page.thread)
            page.thread.refreshDetached();
    }

    property Connections answerEvents: Connections {
        target: page.model
        function onFailed(message) {
            QSnack.showProblem(page, message);
        }
    }

    actions: [
        QButton {
            objectName: "closeTicketAction"
            visible: page.hasThread && !page.closed
            variant: "text"
            expand: false
            label: page.texts.close
            run: function () {
                closeDialog.open();
            }
        }
    ]

    footer: Item {
        implicitHeight: !page.hasThread ? 0 : page.closed ? closedNotice.implicitHeight : composer.implicitHeight
        visible: page.hasThread
        // Declared here (an item of the page) so that it keeps the page's mirroring.
        QConfirmDialog {
            id: closeDialog
            title: page.texts.closeTitle
            message: page.texts.closeMessage
            cancelLabel: page.texts.closeCancel
            confirmLabel: page.texts.closeConfirm
            onConfirmed: page.model.closeTicket()
        }
        Rectangle {
            id: closedNotice
            objectName: "closedNotice"
            visible: page.closed
            width: parent.width
            implicitHeight: closedText.implicitHeight + 28
            height: implicitHeight
            color: page.colors.background
            Rectangle {
                width: parent.width
                height: 1
                color: page.colors.border
            }
            QText {
                id: closedText
                anchors.centerIn: parent
                textStyle: AppTheme.text.bodySmall.withColor(page.colors.textSecondary)
                text: page.texts.closed
            }
        }
        ChatInputStrip {
            id: composer
            objectName: "ticketComposer"
            visible: !page.closed
            width: parent.width
            height: implicitHeight
            contentMaxWidth: page.contentMaxWidth
            hint: page.texts.replyHint
            sendLabel: page.texts.send
            busy: page.answer ? page.answer.busy : false
            canSend: page.answer ? page.answer.canSend : false
            text: page.answer ? page.answer.text : ""
            onEdited: t => {
                if (page.answer && page.answer.text !== t)
                    page.answer.text = t;
            }
            onSend: if (canSend)
                page.answer.sendDetached()
        }
    }

    AsyncView {
        id: view
        value: page.thread ? page.thread.value : Async.loading()
        onRetry: if (page.thread)
            page.thread.refreshDetached()
        delegate: Component {
            // qmllint disable unqualified
            Column {
                id: conversation
                property var payload
                readonly property var messages: payload ? payload.messages : []
                spacing: 10
                onMessagesChanged: {
                    if (page.model.takeNewMessages(messages.length))
                        Qt.callLater(() => page.scrollToEnd(Motion.of(520), Motion.easeOutCubic));
                }
                Component.onCompleted: messagesChanged()

                QCard {
                    objectName: "threadHeader"
                    width: parent.width
                    Column {
                        width: parent.width
                        spacing: 10
                        QText {
                            width: parent.width
                            wrapMode: Text.Wrap
                            textStyle: AppTheme.text.titleMedium
                            text: payload ? payload.ticket.subject : ""
                        }
                        Row {
                            width: parent.width
                            spacing: 8
                            QChip {
                                label: payload ? payload.ticket.statusLabel : ""
                                color: page.tone(payload ? payload.ticket.headerTone : "")
                            }
                            QChip {
                                label: payload ? payload.ticket.department : ""
                            }
                        }
                    }
                }

                Repeater {
                    model: conversation.messages
                    QEntrance {
                        required property var modelData
                        width: conversation.width
                        animate: page.model.firstShow(modelData.id)
                        ConversationBubble {
                            objectName: "messageBubble"
                            mine: modelData.mine
                            QText {
                                width: parent.width
                                textStyle: AppTheme.text.labelSmall.withWeight(700).withColor(modelData.mine ? page.colors.accent : page.colors.textSecondary)
                                text: modelData.sender
                            }
                            SelectableText {
                                width: parent.width
                                text: modelData.body
                            }
                            Repeater {
                                model: modelData.attachments
                                Row {
                                    required property var modelData
                                    width: parent.width
                                    spacing: 6
                                    QGlyph {
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: "paperclip"
                                        size: 15
                                        color: page.colors.textSecondary
                                    }
                                    QText {
                                        anchors.verticalCenter: parent.verticalCenter
                                        textStyle: AppTheme.text.bodySmall.withColor(page.colors.textSecondary)
                                        text: modelData
                                    }
                                }
                            }
                            QText {
                                width: parent.width
                                visible: modelData.time !== ""
                                textStyle: AppTheme.text.labelSmall.withColor(page.colors.textMuted)
                                text: modelData.time
                            }
                        }
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}
