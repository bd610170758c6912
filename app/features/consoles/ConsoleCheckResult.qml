import QtQuick
import QtQuick.Layouts
import Quelbor.App
import Quelbor.Kit
import Quelbor.Core
import Quelbor.Features

// The live check's result on the consoles screen: a skeleton while the first
// check runs, the failure card, or the verdict with its evidence and action.
Item {
    id: result
    required property ConsolesScreenModel screen
    readonly property var v: screen.view
    readonly property consolesTexts texts: screen.texts
    readonly property var colors: AppPaletteContext.colors
    readonly property var c: result.v.check || ({})
    implicitHeight: !result.v.hasCheck ? (result.screen.failed ? failedCard.implicitHeight : 120) : c.hidden ? 0 : card.implicitHeight
    Skeleton {
        visible: !result.v.hasCheck && !result.screen.failed
        anchors.fill: parent
    }
    QCard {
        id: failedCard
        visible: !result.v.hasCheck && result.screen.failed
        width: parent.width
        RowLayout {
            spacing: 12
            QGlyph {
                name: "cloud-off"
                size: 20
                color: result.colors.textMuted
            }
            QText {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textStyle: AppTheme.text.bodySmall.withColor(result.colors.textSecondary)
                text: result.texts.checkUnreached
            }
        }
    }
    QCard {
        id: card
        visible: result.v.hasCheck === true && result.c.hidden !== true
        width: parent.width
        highlighted: result.c.serving === true
        // Gaps as the parts ask: 12 px before the boxes, the next step, the
        // figures and the first evidence row; 8 between evidence rows and
        // before the buttons and the stale note.
        ColumnLayout {
            spacing: 0
            RowLayout {
                spacing: 12
                AccountIcon {
                    Layout.alignment: Qt.AlignTop
                    name: result.c.glyph || "help"
                    size: 20
                    color: AppPaletteContext.colors.tone(result.c.tone || "muted")
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    QText {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        textStyle: AppTheme.text.titleMedium
                        text: result.c.title || ""
                    }
                    QText {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        textStyle: AppTheme.text.bodySmall.withColor(result.colors.textSecondary)
                        text: result.c.message || ""
                    }
                    QText {
                        visible: text !== ""
                        Layout.topMargin: 4
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        textStyle: AppTheme.text.bodySmall.withColor(result.colors.textMuted)
                        text: result.c.note || ""
                    }
                }
            }
            RowLayout {
                visible: result.c.elsewhere === true
                Layout.fillWidth: true
                Layout.topMargin: 12
                spacing: 8
                ConsoleInfoBox {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    label: result.texts.registeredAddress
                    value: result.c.watching || ""
                }
                ConsoleInfoBox {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    label: result.texts.currentAddress
                    value: result.c.currentIp || "—"
                }
            }
            RowLayout {
                visible: (result.c.nextStep || "") !== ""
                Layout.topMargin: 12
                spacing: 8
                AccountIcon {
                    name: "arrow"
                    size: 17
                    color: result.colors.textMuted
                }
                QText {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: result.c.nextStep || ""
                }
            }
            // 16 px between figures, 4 between lines: the Flow's spacing
            // is the lines' gap, each figure ends with 12 more.
            Flow {
                objectName: "checkFigures"
                Layout.fillWidth: true
                Layout.topMargin: 12
                spacing: 4
                Repeater {
                    model: result.c.figures || []
                    delegate: Row {
                        // qmllint disable unqualified
                        required property var modelData
                        spacing: 0
                        QText {
                            anchors.baseline: val.baseline
                            text: modelData.label + ": "
                            textStyle: AppTheme.text.bodySmall.withColor(result.colors.textMuted)
                        }
                        QText {
                            id: val
                            text: modelData.value
                            textStyle: AppTheme.text.titleMedium.withColor(AppPaletteContext.colors.tone(modelData.tone))
                        }
                        Item {
                            width: 12
                            height: 1
                        }
                        // qmllint enable unqualified
                    }
                }
            }
            Repeater {
                model: result.c.evidence || []
                delegate: Rectangle {
                    // qmllint disable unqualified
                    required property var modelData
                    required property int index
                    objectName: "evidence"
                    Layout.fillWidth: true
                    Layout.topMargin: index === 0 ? 12 : 8
                    implicitHeight: evRow.implicitHeight + 24
                    radius: 10
                    color: result.colors.surface
                    border.width: 1
                    border.color: result.colors.border
                    RowLayout {
                        id: evRow
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 12
                        AccountIcon {
                            name: modelData.console ? "gamepad" : "globe"
                            size: 17
                            color: modelData.console ? result.colors.accent : result.colors.textMuted
                        }
                        // 8 px between the domain's column and its age.
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                QText {
                                    Layout.fillWidth: true
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    LayoutMirroring.enabled: false
                                    horizontalAlignment: Text.AlignLeft
                                    text: modelData.domain
                                }
                                QText {
                                    textStyle: AppTheme.text.bodySmall.withColor(result.colors.textMuted)
                                    text: modelData.line
                                }
                            }
                            QText {
                                textStyle: AppTheme.text.bodySmall.withColor(result.colors.textMuted)
                                text: modelData.ago
                            }
                        }
                    }
                    // qmllint enable unqualified
                }
            }
            RowLayout {
                objectName: "checkButtons"
                Layout.fillWidth: true
                Layout.topMargin: 8
                spacing: 8
                QButton {
                    Layout.fillWidth: true
                    variant: "outlined"
                    label: result.texts.checkAgain
                    icon.name: "refresh"
                    busy: result.screen.checking
                    run: () => result.screen.checkNow()
                }
                QButton {
                    visible: (result.c.actionLabel || "") !== ""
                    Layout.fillWidth: true
                    label: result.c.actionLabel || ""
                    icon.name: result.c.actionGlyph || ""
                    run: () => AppRouter.push(result.c.actionPath)
                }
            }
            QText {
                visible: result.screen.failed
                Layout.fillWidth: true
                Layout.topMargin: 8
                wrapMode: Text.Wrap
                textStyle: AppTheme.text.bodySmall.withColor(result.colors.warning)
                text: result.texts.staleCheck
            }
        }
    }
}
