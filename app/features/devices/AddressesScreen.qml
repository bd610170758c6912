import QtQuick
import QtQuick.Layouts
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// The current network with its registration state, and the registered networks.
QListPage {
    id: root
    title: DevicesTexts.networksTitle
    refresh: () => Registrar.refreshNow()
    Component.onCompleted: Registrar.ensureStatus()
    readonly property var colors: AppPaletteContext.colors

    QCard {
        RowLayout {
            spacing: 12
            AccountIcon {
                Layout.alignment: Qt.AlignTop
                name: "bulb"
                size: 20
                color: root.colors.accent
            }
            QText {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textStyle: AppTheme.text.bodySmall.withColor(root.colors.textSecondary)
                text: DevicesTexts.networksIntro
            }
        }
    }
    SkeletonList {
        visible: !Registrar.hasStatus && Registrar.loadError === ""
        count: 3
        blockHeight: 72
    }
    ErrorView {
        objectName: "addressesError"
        visible: !Registrar.hasStatus && Registrar.loadError !== ""
        error: ({
                "isApiException": true,
                "message": Registrar.loadError
            })
        onRetry: Registrar.refreshNow()
    }
    Column {
        visible: Registrar.hasStatus
        spacing: 8
        readonly property var current: Registrar.current
        QCard {
            id: currentCard
            visible: parent.current.shown === true
            width: parent.width
            highlighted: parent.current.highlighted === true
            readonly property var c: parent.current
            ColumnLayout {
                spacing: 8
                RowLayout {
                    spacing: 12
                    AccountIcon {
                        name: "location"
                        size: 22
                        color: AppPaletteContext.colors.tone(currentCard.c.tone || "info")
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        QText {
                            Layout.fillWidth: true
                            textStyle: AppTheme.text.titleMedium.withColor(AppPaletteContext.colors.tone(currentCard.c.tone || "info"))
                            text: currentCard.c.headline || ""
                        }
                        QText {
                            textStyle: AppTheme.text.bodyMedium.withColor(root.colors.textSecondary)
                            text: currentCard.c.ip || ""
                        }
                    }
                    QChip {
                        visible: (currentCard.c.country || "") !== ""
                        label: currentCard.c.country || ""
                    }
                }
                QText {
                    visible: text !== ""
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    textStyle: AppTheme.text.bodySmall.withColor(root.colors.textMuted)
                    text: currentCard.c.org || ""
                }
                QText {
                    visible: text !== ""
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    textStyle: AppTheme.text.bodySmall.withColor(root.colors.warning)
                    text: currentCard.c.warning || ""
                }
                QButton {
                    visible: currentCard.c.registerable === true
                    label: DevicesTexts.registerNetwork
                    busy: currentCard.c.busy === true
                    run: () => Registrar.registerFromView(currentCard)
                }
            }
        }
        QSection {
            width: parent.width
            title: DevicesTexts.registered
            trailing: QChip {
                label: Registrar.countText
                color: Registrar.capReached ? root.colors.warning : root.colors.textSecondary
            }
        }
        EmptyView {
            visible: Registrar.addresses.length === 0
            icon: "wifi-off"
            title: DevicesTexts.networksEmptyTitle
            message: DevicesTexts.networksEmptyMessage
        }
        Repeater {
            model: Registrar.addressModel
            delegate: QCard {
                // qmllint disable unqualified
                id: addr
                required property var entry
                objectName: "addressCard-" + entry.id
                width: parent ? parent.width : 0
                RowLayout {
                    spacing: 12
                    AccountIcon {
                        name: addr.entry.active ? "wifi" : "wifi-off"
                        size: 22
                        color: addr.entry.active ? root.colors.accent : root.colors.textMuted
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        RowLayout {
                            spacing: 8
                            QText {
                                textStyle: AppTheme.text.titleMedium.withColor(addr.entry.active ? root.colors.text : root.colors.textMuted)
                                text: addr.entry.ip
                            }
                            QChip {
                                visible: addr.entry.current === true
                                label: DevicesTexts.justNow
                                color: root.colors.accent
                            }
                        }
                        QText {
                            visible: text !== ""
                            Layout.fillWidth: true
                            textStyle: AppTheme.text.bodySmall.withColor(AppPaletteContext.colors.tone(addr.entry.secondTone))
                            text: addr.entry.second
                        }
                    }
                    QPressable {
                        implicitWidth: 36
                        implicitHeight: 36
                        tooltip: DevicesTexts.remove
                        tap: () => removeDialog.open()
                        AccountIcon {
                            anchors.centerIn: parent
                            name: "delete"
                            size: 20
                            color: root.colors.textSecondary
                        }
                    }
                }
                QConfirmDialog {
                    id: removeDialog
                    title: DevicesTexts.removeNetwork
                    message: Registrar.removeQuestion(addr.entry.rawIp)
                    confirmLabel: DevicesTexts.remove
                    onConfirmed: Registrar.removeAddress(addr.entry.id, addr)
                }
                // qmllint enable unqualified
            }
        }
    }
}
