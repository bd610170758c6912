import QtQuick
import QtQuick.Templates as T
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// "تیکت تازه": the new-ticket form in a modal sheet. "ارسال" closes it and
// hands the form to TicketDraft; closing it otherwise (Esc, a tap outside,
// the close button) drops what was typed.
QSheet {
    id: sheet
    objectName: "composeSheet"

    readonly property ticketDraftTexts texts: TicketDraft.texts
    property bool sending: false

    onAboutToShow: {
        sending = false;
        departmentBox.expanded = false;
    }
    onOpened: subject.focusInput()
    onClosed: if (!sending)
        TicketDraft.discard()

    Column {
        width: parent.width
        spacing: 8

        Item {
            width: parent.width
            height: Math.max(heading.implicitHeight, closeButton.height)
            QText {
                id: heading
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                textStyle: AppTheme.text.titleLarge
                text: sheet.texts.sheetTitle
            }
            QPressable {
                id: closeButton
                objectName: "composeClose"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 36
                height: 36
                semanticLabel: sheet.texts.close
                tooltip: sheet.texts.close
                tap: () => sheet.close()
                QGlyph {
                    anchors.centerIn: parent
                    name: "close"
                    size: 20
                    color: sheet.colors.textMuted
                }
            }
        }
        Item {
            width: 1
            height: 4
        }

        SignInField {
            id: subject
            objectName: "composeSubject"
            width: parent.width
            label: sheet.texts.subject
            maximumLength: 200
            text: TicketDraft.subject
            onEdited: TicketDraft.subject = text
            onSubmit: body.forceActiveFocus()
        }

        // The department drop-down: the field shows the choice; tapped, the four
        // departments open under it, and a choice closes them again.
        Column {
            id: departmentBox
            width: parent.width
            spacing: 4
            property bool expanded: false
            T.AbstractButton {
                id: departmentField
                objectName: "composeDepartment"
                width: parent.width
                height: 52
                Accessible.name: TicketDraft.departmentLabel
                onClicked: departmentBox.expanded = !departmentBox.expanded
                background: Rectangle {
                    radius: 14
                    color: sheet.colors.surfaceRaised
                    border.width: departmentBox.expanded || departmentField.activeFocus ? 1.5 : 1
                    border.color: departmentBox.expanded || departmentField.activeFocus ? sheet.colors.accent : sheet.colors.border
                }
                contentItem: Item {
                    QText {
                        anchors.left: parent.left
                        anchors.leftMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        textStyle: AppTheme.text.bodyLarge
                        text: TicketDraft.departmentLabel
                    }
                    QGlyph {
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        name: "expand-more"
                        size: 20
                        color: sheet.colors.textMuted
                        rotation: departmentBox.expanded ? 180 : 0
                    }
                }
            }
            Rectangle {
                objectName: "composeDepartments"
                width: parent.width
                visible: departmentBox.expanded
                height: visible ? choices.implicitHeight + 12 : 0
                radius: 14
                color: sheet.colors.surfaceRaised
                border.width: 1
                border.color: sheet.colors.border
                Column {
                    id: choices
                    x: 6
                    y: 6
                    width: parent.width - 12
                    Repeater {
                        model: TicketDraft.departmentKeys.length
                        delegate: QPressable {
                            // qmllint disable unqualified
                            id: choice
                            required property int index
                            readonly property string key: TicketDraft.departmentKeys[index]
                            readonly property bool chosen: key === TicketDraft.department
                            objectName: "composeDepartment-" + key
                            width: choices.width
                            height: 44
                            pressScale: 1
                            tap: () => {
                                TicketDraft.department = choice.key;
                                departmentBox.expanded = false;
                            }
                            Rectangle {
                                anchors.fill: parent
                                radius: 10
                                color: choice.chosen ? AppTheme.alpha(sheet.colors.accent, 0.12) : "transparent"
                            }
                            QText {
                                anchors.left: parent.left
                                anchors.leftMargin: 12
                                anchors.verticalCenter: parent.verticalCenter
                                textStyle: AppTheme.text.bodyLarge.withColor(choice.chosen ? sheet.colors.accent : sheet.colors.text)
                                text: TicketDraft.departmentLabels[choice.index]
                            }
                            QGlyph {
                                anchors.right: parent.right
                                anchors.rightMargin: 12
                                anchors.verticalCenter: parent.verticalCenter
                                visible: choice.chosen
                                name: "check-filled"
                                size: 18
                                color: sheet.colors.accent
                            }
                            // qmllint enable unqualified
                        }
                    }
                }
            }
        }

        // The body: several lines, Enter adds a line.
        Column {
            width: parent.width
            spacing: 6
            QText {
                width: parent.width
                textStyle: AppTheme.text.labelLarge.withColor(sheet.colors.textSecondary)
                text: sheet.texts.body
            }
            T.TextArea {
                id: body
                objectName: "composeBody"
                width: parent.width
                height: Math.max(132, Math.min(240, contentHeight + topPadding + bottomPadding))
                topPadding: 12
                bottomPadding: 12
                leftPadding: 14
                rightPadding: 14
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                horizontalAlignment: TextEdit.AlignLeft
                font: AppTheme.text.bodyLarge.font
                color: sheet.colors.text
                selectionColor: AppTheme.alpha(sheet.colors.accent, 0.35)
                selectedTextColor: sheet.colors.text
                selectByMouse: true
                inputMethodHints: Qt.ImhMultiLine
                Accessible.name: sheet.texts.body
                text: TicketDraft.body
                onTextChanged: if (text !== TicketDraft.body)
                    TicketDraft.body = text
                QText {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.leftMargin: body.leftPadding
                    anchors.rightMargin: body.rightPadding
                    anchors.topMargin: body.topPadding
                    visible: body.length === 0 && body.preeditText === ""
                    wrapMode: Text.Wrap
                    textStyle: AppTheme.text.bodyLarge.withColor(sheet.colors.textMuted)
                    text: sheet.texts.bodyHint
                }
                background: QFieldFrame {
                    focused: body.activeFocus
                }
            }
        }
        Item {
            width: 1
            height: 4
        }

        QButton {
            objectName: "composeSend"
            width: parent.width
            label: sheet.texts.send
            run: TicketDraft.valid ? () => {
                sheet.sending = true;
                sheet.close();
                TicketDraft.submitDetached();
            } : null
        }
    }
}
