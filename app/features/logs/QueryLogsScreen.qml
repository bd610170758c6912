import QtQuick
import QtQuick.Layouts
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// The account's DNS query history: the privacy note, the switch, the latest rows.
QListPage {
    id: root
    title: "تاریخچهٔ درخواست‌ها"
    bottomSpace: 32
    refresh: () => QueryLogs.refreshNow()
    Component.onCompleted: QueryLogs.ensureLoaded()
    readonly property var colors: AppPaletteContext.colors

    AsyncView {
        value: QueryLogs.value
        onRetry: QueryLogs.refreshNow()
        delegate: Component {
            Column {
                id: body
                property var payload
                readonly property var v: QueryLogs.view
                spacing: 0
                QCard {
                    width: parent.width
                    raised: true
                    QConfirmDialog {
                        id: clearDialog
                        objectName: "clearDialog"
                        title: "پاک‌کردن تاریخچه"
                        // The count as it is when the question is asked.
                        onAboutToShow: message = QueryLogs.clearQuestion()
                        confirmLabel: "پاک کن"
                        onConfirmed: QueryLogs.clearFromView(body)
                    }
                    RowLayout {
                        spacing: 12
                        AccountIcon {
                            Layout.alignment: Qt.AlignTop
                            name: "privacy"
                            size: 20
                            color: root.colors.accent
                        }
                        QText {
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            textStyle: AppTheme.text.bodySmall.withColor(root.colors.textSecondary)
                            text: "تا وقتی این را روشن نکنید هیچ تاریخچه‌ای از درخواست‌های شما نگه نمی‌داریم. اگر روشنش کنید، فهرست دامنه‌هایی که همهٔ دستگاه‌های این حساب می‌پرسند ذخیره می‌شود — و هر وقت بخواهید می‌توانید پاکش کنید."
                        }
                    }
                }
                Item {
                    width: 1
                    height: 8
                }
                QSwitchTile {
                    id: logSwitch
                    width: parent.width
                    title: "نگه‌داشتن تاریخچه"
                    leading: AccountIcon {
                        name: "history"
                        size: 22
                        color: root.colors.accent
                    }
                    subtitle: body.v.subtitle || ""
                    value: body.v.enabled === true
                    busy: QueryLogs.busy
                    lockNote: body.v.lockNote || ""
                    onChanged: on => QueryLogs.switchLog(on, logSwitch)
                }
                QSection {
                    visible: body.v.showRows === true
                    width: parent.width
                    title: "آخرین درخواست‌ها"
                    subtitle: body.v.storedText || ""
                    trailing: QButton {
                        variant: "text"
                        expand: false
                        label: "پاک‌کردن"
                        run: () => clearDialog.open()
                    }
                }
                Repeater {
                    model: body.v.showRows ? (body.v.rows || []) : []
                    delegate: Column {
                        required property var modelData
                        width: parent ? parent.width : 0
                        Item {
                            width: 1
                            height: 4
                        }
                        QCard {
                            width: parent.width
                            horizontalInsets: 12
                            verticalInsets: 8
                            RowLayout {
                                spacing: 12
                                AccountIcon {
                                    name: modelData.glyph
                                    size: 17
                                    color: AccountTones.of(modelData.tone)
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 2
                                    QText {
                                        Layout.fillWidth: true
                                        LayoutMirroring.enabled: false
                                        horizontalAlignment: Text.AlignLeft
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                        text: modelData.domain
                                    }
                                    QText {
                                        textStyle: AppTheme.text.bodySmall.withColor(root.colors.textMuted)
                                        text: modelData.line
                                    }
                                }
                                QText {
                                    visible: modelData.time !== ""
                                    text: modelData.time
                                    textStyle: AppTheme.text.bodySmall.withColor(root.colors.textMuted)
                                }
                            }
                        }
                    }
                }
                EmptyView {
                    visible: body.v.showEmpty === true
                    icon: "hourglass"
                    title: "هنوز چیزی ثبت نشده"
                    message: "از اینجا به بعد هر درخواستی که از این حساب برود اینجا می‌آید."
                }
            }
        }
    }
}
