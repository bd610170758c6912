import QtQuick
import QtQuick.Layouts
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// The account's DNS query history: the privacy note, the switch, the latest rows.
QListPage {
    id: root
    title: QueryLogsTexts.title
    bottomSpace: 32
    refresh: () => QueryLogs.refreshNow()
    Component.onCompleted: QueryLogs.ensureLoaded()
    readonly property var colors: AppPaletteContext.colors

    AsyncView {
        value: QueryLogs.value
        onRetry: QueryLogs.refreshNow()
        delegate: Component {
            // qmllint disable unqualified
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
                        title: QueryLogsTexts.clearTitle
                        // The count as it is when the question is asked.
                        onAboutToShow: message = QueryLogs.clearQuestion()
                        confirmLabel: QueryLogsTexts.clearConfirm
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
                            text: QueryLogsTexts.intro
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
                    title: QueryLogsTexts.keep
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
                    title: QueryLogsTexts.latest
                    subtitle: body.v.storedText || ""
                    trailing: QButton {
                        variant: "text"
                        expand: false
                        label: QueryLogsTexts.clear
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
                                    color: AppPaletteContext.colors.tone(modelData.tone)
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
                    title: QueryLogsTexts.emptyTitle
                    message: QueryLogsTexts.emptyMessage
                }
            }
            // qmllint enable unqualified
        }
    }
}
