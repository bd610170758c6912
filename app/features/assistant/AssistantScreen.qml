import QtQuick
import Quelbor.Kit
import Quelbor.Core
import Quelbor.App
import Quelbor.Features

// The help assistant's chat: questions and answers with their links, quick
// questions, the account-sharing switch, the way on to a ticket, and the
// question box. The conversation is forgotten when the page goes.
QListPage {
    id: page
    objectName: "assistantScreen"

    readonly property AssistantPage model: AssistantPage {
    }
    readonly property var chat: model.chat
    readonly property assistantTexts texts: model.texts
    readonly property bool busy: chat ? chat.busy : false
    property string draft: ""

    title: texts.title
    animate: false
    refreshable: false
    bottomSpace: 16

    function toEnd() {
        // The same short glide also under reduced motion.
        Qt.callLater(() => page.scrollToEnd(250, Motion.easeOut)); // qmllint disable type
    }
    // A question that cannot go now (an answer is awaited) stays in the field.
    function ask(text) {
        if (!page.model.send(text))
            return;
        page.draft = "";
        page.toEnd();
    }
    function open(turn, action) {
        const route = page.chat.openAction(turn, action);
        if (route !== "")
            AppRouter.push(route);
    }
    property Connections chatEvents: Connections {
        target: page.chat
        // The answer (or the error line) has arrived.
        function onBusyChanged() {
            if (!page.chat.busy)
                page.toEnd();
        }
    }

    footer: ChatInputStrip {
        objectName: "assistantInput"
        contentMaxWidth: page.contentMaxWidth
        hint: page.texts.hint
        sendLabel: page.texts.send
        sendOnEnter: true
        canSend: page.model.canSend(page.draft) && !page.busy
        maximumLength: page.model.inputLimit
        text: page.draft
        onEdited: t => {
            if (t !== page.draft)
                page.draft = t;
        }
        onSend: page.ask(page.draft)
    }

    Column {
        id: conversation
        width: parent ? parent.width : 0
        spacing: 12

        QText {
            width: parent.width
            visible: page.chat !== null && page.chat.turns.length === 0
            wrapMode: Text.Wrap
            textStyle: AppTheme.text.bodyMedium.withColor(page.colors.textSecondary)
            text: page.texts.intro
        }

        Repeater {
            model: page.chat ? page.chat.turns : []
            ConversationBubble {
                id: bubble
                required property var modelData
                required property int index
                objectName: "turnBubble"
                mine: modelData.mine
                widthShare: 0.85
                SelectableText {
                    width: parent.width
                    text: bubble.modelData.text
                }
                Flow {
                    width: parent.width
                    visible: bubble.modelData.actions.length > 0
                    spacing: 8
                    Repeater {
                        model: bubble.modelData.actions
                        QButton {
                            required property var modelData
                            required property int index
                            variant: "outlined"
                            expand: false
                            implicitHeight: 40
                            label: modelData
                            run: function () {
                                page.open(bubble.index, index);
                            }
                        }
                    }
                }
            }
        }

        QSpinner {
            objectName: "answerSpinner"
            visible: page.busy
            width: 20
            height: 20
        }

        QText {
            objectName: "assistantError"
            width: parent.width
            visible: page.chat !== null && page.chat.error !== ""
            wrapMode: Text.Wrap
            textStyle: AppTheme.text.bodySmall.withColor(page.colors.danger)
            text: page.chat ? page.chat.error : ""
        }

        Flow {
            objectName: "suggestions"
            width: parent.width
            visible: !page.busy && page.chat !== null && page.chat.suggestions.length > 0
            spacing: 8
            Repeater {
                model: page.chat ? page.chat.suggestions : []
                QPressable {
                    // qmllint disable unqualified
                    required property string modelData
                    implicitWidth: chipText.implicitWidth + 28
                    implicitHeight: 36
                    semanticLabel: modelData
                    tap: function () {
                        page.ask(modelData);
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 18
                        color: page.colors.surfaceRaised
                        border.width: 1
                        border.color: page.colors.border
                    }
                    QText {
                        id: chipText
                        anchors.centerIn: parent
                        textStyle: AppTheme.text.labelLarge.withColor(page.colors.text)
                        text: modelData
                    }
                    // qmllint enable unqualified
                }
            }
        }

        Item {
            width: parent.width
            height: Math.max(shareText.implicitHeight, shareSwitch.implicitHeight)
            QText {
                id: shareText
                anchors.left: parent.left
                anchors.right: shareSwitch.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                wrapMode: Text.Wrap
                textStyle: AppTheme.text.bodySmall.withColor(page.colors.textSecondary)
                text: page.texts.share
            }
            QSwitch {
                id: shareSwitch
                objectName: "shareAccount"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                checked: page.chat ? page.chat.shareAccount : false
                onToggled: if (page.chat)
                    page.chat.shareAccount = checked
                Accessible.name: page.texts.share
            }
        }

        Item {
            width: parent.width
            height: ticketButton.implicitHeight
            QPressable {
                id: ticketButton
                objectName: "toTickets"
                anchors.left: parent.left
                implicitWidth: ticketRow.implicitWidth + 24
                implicitHeight: 40
                semanticLabel: page.texts.tickets
                tap: function () {
                    AppRouter.push("/account/tickets");
                }
                Row {
                    id: ticketRow
                    anchors.centerIn: parent
                    spacing: 8
                    QGlyph {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "support-agent"
                        size: 18
                        color: page.colors.accent
                    }
                    QText {
                        anchors.verticalCenter: parent.verticalCenter
                        textStyle: AppTheme.text.labelLarge.withColor(page.colors.accent)
                        text: page.texts.tickets
                    }
                }
            }
        }
    }
}
