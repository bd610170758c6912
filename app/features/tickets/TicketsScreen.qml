import QtQuick
import QtQuick.Templates as T
import Quelbor.Kit
import Quelbor.Core
import Quelbor.App
import Quelbor.Features

// "پشتیبانی": the assistant first, then the tickets; a new ticket is written in
// the composer card, which keeps its text until the service has taken it.
QListPage {
    id: page
    objectName: "ticketsScreen"

    readonly property var colors: AppPaletteContext.colors
    property bool composing: false
    function toneColor(tone) {
        return tone === "muted" ? colors.textMuted : tone === "success" ? colors.success
             : tone === "warning" ? colors.warning : colors.info
    }
    title: "پشتیبانی"
    refresh: function () { Tickets.refreshDetached() }
    Component.onCompleted: Tickets.load()
    property Connections draftEvents: Connections {
        target: TicketDraft
        function onCreated(id) {
            page.composing = false
            if (id > 0)
                AppRouter.push("/account/tickets/" + id)
        }
        function onFailed(message) { QSnack.showProblem(page, message) }
    }

    floatingActionButton: QButton {
        visible: Tickets.mayOpenTicket && !page.composing
        expand: false
        icon.name: "sparkle"
        label: "تیکت تازه"
        run: function () { page.composing = true }
    }

    QCard {
        tap: function () { AppRouter.push("/account/assistant") }
        Row {
            width: parent.width
            spacing: 12
            QGlyph { name: "sparkle"; size: 20; color: page.colors.accent }
            Column {
                width: parent.width - 64
                QText { textStyle: AppTheme.text.titleSmall; text: "اول از دستیار کلبور بپرسید" }
                QText {
                    textStyle: AppTheme.text.bodySmall.withColor(page.colors.textSecondary)
                    text: "بیشتر سؤال‌ها همین‌جا جواب فوری دارند"
                }
            }
            QChevron {}
        }
    }

    AsyncView {
        value: Tickets.value
        onRetry: Tickets.refreshDetached()
        delegate: Component {
            Column {
                property var payload
                spacing: 8
                QCard {
                    visible: page.composing
                    Column {
                        width: parent.width
                        spacing: 10
                        QText { textStyle: AppTheme.text.titleMedium; text: "تیکت تازه" }
                        SignInField {
                            width: parent.width
                            label: "موضوع"
                            maximumLength: 200
                            text: TicketDraft.subject
                            onEdited: TicketDraft.subject = text
                        }
                        QSegmented {
                            width: parent.width
                            value: TicketDraft.department
                            onChanged: function (v) { TicketDraft.department = v }
                            segments: [
                                QSegment { value: TicketDraft.departmentKeys[0]; label: TicketDraft.departmentLabels[0] },
                                QSegment { value: TicketDraft.departmentKeys[1]; label: TicketDraft.departmentLabels[1] },
                                QSegment { value: TicketDraft.departmentKeys[2]; label: TicketDraft.departmentLabels[2] },
                                QSegment { value: TicketDraft.departmentKeys[3]; label: TicketDraft.departmentLabels[3] }
                            ]
                        }
                        SignInField {
                            width: parent.width
                            label: "شرح ماجرا"
                            help: "هرچه بیشتر توضیح دهید، سریع‌تر جواب می‌گیرید."
                            text: TicketDraft.body
                            onEdited: TicketDraft.body = text
                        }
                        QButton {
                            label: "ارسال"
                            busy: TicketDraft.busy
                            run: TicketDraft.valid ? function () { TicketDraft.submitDetached() } : null
                        }
                    }
                }
                QCard {
                    width: parent.width
                    visible: payload && !payload.mayOpenTicket
                    Column {
                        width: parent.width
                        spacing: 8
                        Row {
                            spacing: 8
                            QGlyph { name: "shield"; size: 20; color: page.colors.brand }
                            QText { textStyle: AppTheme.text.titleSmall; text: "ثبت تیکت با اشتراک فعال" }
                        }
                        QText {
                            width: parent.width
                            wrapMode: Text.Wrap
                            textStyle: AppTheme.text.bodySmall.withColor(page.colors.textMuted)
                            text: payload && payload.message !== "" ? payload.message
                                : "ثبت تیکت پشتیبانی بخشی از اشتراک‌های کلبور است."
                        }
                        QText {
                            width: parent.width
                            wrapMode: Text.Wrap
                            visible: payload && payload.hasOpenThreads
                            textStyle: AppTheme.text.bodySmall.withColor(page.colors.textMuted)
                            text: "گفت‌وگوهای بازِ فعلی شما همچنان باز است و پاسخ داده می‌شود."
                        }
                        QButton {
                            label: "مشاهدهٔ پلن‌ها"
                            run: function () { AppRouter.push("/subscription") }
                        }
                    }
                }
                EmptyView {
                    width: parent.width
                    visible: payload && payload.mayOpenTicket && payload.items.length === 0 && !page.composing
                    icon: "inbox"
                    title: "تیکتی ندارید"
                    message: "اگر جایی گیر کردید یا چیزی درست کار نمی‌کند، بنویسید."
                }
                Repeater {
                    model: payload ? payload.items : []
                    QCard {
                        required property var modelData
                        width: parent.width
                        highlighted: modelData.unread
                        tap: function () { AppRouter.push("/account/tickets/" + modelData.id) }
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
                                text: "#" + modelData.number + " · " + modelData.department
                                      + (modelData.ago !== "" ? " · " + modelData.ago : "")
                            }
                        }
                    }
                }
            }
        }
    }
}
