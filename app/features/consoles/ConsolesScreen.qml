import QtQuick
import QtQuick.Layouts
import Quelbor.App
import Quelbor.Kit
import Quelbor.Core
import Quelbor.Features

// Setting up a console or TV by the home's address, with the live check.
QListPage {
    id: root
    title: texts.title
    bottomSpace: 32
    refresh: () => screen.refreshNow()
    readonly property var colors: AppPaletteContext.colors
    readonly property var v: screen.view
    readonly property consolesTexts texts: screen.texts

    readonly property ConsolesScreenModel screen: ConsolesScreenModel {
    }
    Component.onCompleted: screen.start()

    QCard {
        RowLayout {
            spacing: 12
            AccountIcon {
                Layout.alignment: Qt.AlignTop
                name: "gamepad"
                size: 20
                color: root.colors.accent
            }
            QText {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textStyle: AppTheme.text.bodySmall.withColor(root.colors.textSecondary)
                text: root.texts.intro
            }
        }
    }
    AsyncView {
        value: root.screen.setup
        onRetry: root.screen.retrySetup()
        delegate: Component {
            // qmllint disable unqualified
            Column {
                id: body
                property var payload
                readonly property var a: root.v.address || ({})
                spacing: 0
                Item {
                    width: 1
                    height: 12
                }
                Skeleton {
                    visible: body.a.known !== true && !body.a.error
                    width: parent.width
                    height: 96
                }
                ErrorView {
                    objectName: "consoleAddressError"
                    visible: body.a.known !== true && !!body.a.error
                    error: ({
                            "isApiException": true,
                            "message": body.a.error
                        })
                    onRetry: screen.refreshNow()
                }
                QCard {
                    visible: body.a.known === true
                    width: parent.width
                    highlighted: body.a.needsRegistration === true
                    ColumnLayout {
                        spacing: 8
                        RowLayout {
                            spacing: 12
                            AccountIcon {
                                Layout.alignment: Qt.AlignTop
                                name: body.a.glyph || "error"
                                size: 20
                                color: AppPaletteContext.colors.tone(body.a.tone)
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 8
                                QText {
                                    Layout.fillWidth: true
                                    wrapMode: Text.Wrap
                                    textStyle: AppTheme.text.titleMedium.withColor(AppPaletteContext.colors.tone(body.a.titleTone))
                                    text: body.a.title || ""
                                }
                                QText {
                                    Layout.fillWidth: true
                                    wrapMode: Text.Wrap
                                    textStyle: AppTheme.text.bodySmall.withColor(root.colors.textSecondary)
                                    text: body.a.text || ""
                                }
                            }
                        }
                        QButton {
                            visible: body.a.needsRegistration === true
                            Layout.topMargin: 8
                            label: root.texts.goRegister
                            icon.name: "wifi"
                            run: () => AppRouter.push("/account/addresses")
                        }
                    }
                }
                Item {
                    width: 1
                    height: 12
                }
                QCard {
                    width: parent.width
                    ColumnLayout {
                        spacing: 0
                        QText {
                            textStyle: AppTheme.text.titleMedium
                            text: root.texts.addressesTitle
                        }
                        Item {
                            implicitHeight: 12
                        }
                        ConsoleAddressRow {
                            screen: root.screen
                            Layout.fillWidth: true
                            label: root.texts.primary
                            copyTip: root.texts.copyPrimary
                            value: root.v.primary || ""
                        }
                        Item {
                            implicitHeight: 8
                        }
                        ConsoleAddressRow {
                            screen: root.screen
                            visible: root.v.acceptsSecondary === true
                            Layout.fillWidth: true
                            label: root.texts.secondary
                            copyTip: root.texts.copySecondary
                            value: root.v.secondary || ""
                        }
                        QText {
                            visible: root.v.acceptsSecondary !== true
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            textStyle: AppTheme.text.bodySmall.withColor(root.colors.textMuted)
                            text: root.v.singleField || ""
                        }
                    }
                }
                QSection {
                    width: parent.width
                    title: root.texts.devicesTitle
                }
                Flow {
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: root.v.devices || []
                        delegate: QPressable {
                            id: chip
                            required property var modelData
                            semanticLabel: modelData.name || ""
                            implicitWidth: chipText.implicitWidth + 24
                            implicitHeight: chipText.implicitHeight + 16
                            pressScale: 0.95
                            tap: () => {
                                screen.selectedId = chip.modelData.id;
                            }
                            Rectangle {
                                anchors.fill: parent
                                radius: 10
                                color: chip.modelData.selected ? AppTheme.alpha(root.colors.accent, 0.12) : root.colors.surface
                                border.width: 1
                                border.color: chip.modelData.selected ? AppTheme.alpha(root.colors.accent, 0.5) : root.colors.border
                            }
                            QText {
                                id: chipText
                                anchors.centerIn: parent
                                text: chip.modelData.name
                                textStyle: AppTheme.text.labelLarge.withColor(chip.modelData.selected ? root.colors.accent : root.colors.textSecondary)
                            }
                        }
                    }
                }
                Item {
                    width: 1
                    height: 12
                }
                QCard {
                    width: parent.width
                    ColumnLayout {
                        spacing: 8
                        QText {
                            textStyle: AppTheme.text.titleMedium
                            text: root.v.stepsTitle || ""
                        }
                        // 12 px under the title, 8 between the steps.
                        Repeater {
                            model: root.v.steps || []
                            delegate: RowLayout {
                                required property var modelData
                                required property int index
                                objectName: "step"
                                Layout.fillWidth: true
                                Layout.topMargin: index === 0 ? 4 : 0
                                spacing: 12
                                Rectangle {
                                    implicitWidth: 22
                                    implicitHeight: 22
                                    radius: 11
                                    color: AppTheme.alpha(root.colors.accent, 0.14)
                                    QText {
                                        anchors.centerIn: parent
                                        text: modelData.number
                                        textStyle: AppTheme.text.labelMedium.withColor(root.colors.accent)
                                    }
                                }
                                QText {
                                    Layout.fillWidth: true
                                    wrapMode: Text.Wrap
                                    LayoutMirroring.enabled: modelData.rtl
                                    horizontalAlignment: Text.AlignLeft
                                    text: modelData.text
                                }
                            }
                        }
                        RowLayout {
                            visible: (root.v.deviceNote || "") !== ""
                            spacing: 8
                            QGlyph {
                                name: "info"
                                size: 17
                                color: root.colors.textMuted
                            }
                            QText {
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                                textStyle: AppTheme.text.bodySmall.withColor(root.colors.textMuted)
                                text: root.v.deviceNote || ""
                            }
                        }
                    }
                }
                QSection {
                    visible: root.v.showCheck === true
                    width: parent.width
                    title: root.texts.checkTitle
                }
                ConsoleCheckResult {
                    screen: root.screen
                    visible: root.v.showCheck === true
                    width: parent.width
                }
                QSection {
                    visible: root.v.hasNotes === true
                    width: parent.width
                    title: root.texts.notesTitle
                }
                QCard {
                    visible: root.v.hasNotes === true
                    width: parent.width
                    ColumnLayout {
                        spacing: 8
                        Repeater {
                            model: root.v.notes || []
                            delegate: RowLayout {
                                required property var modelData
                                Layout.fillWidth: true
                                spacing: 12
                                Rectangle {
                                    Layout.alignment: Qt.AlignTop
                                    Layout.topMargin: 7
                                    implicitWidth: 6
                                    implicitHeight: 6
                                    radius: 3
                                    color: root.colors.accent
                                }
                                QText {
                                    Layout.fillWidth: true
                                    wrapMode: Text.Wrap
                                    textStyle: AppTheme.text.bodySmall.withColor(root.colors.textSecondary)
                                    text: modelData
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
