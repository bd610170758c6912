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
    readonly property var texts: screen.texts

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
        value: screen.setup
        onRetry: screen.retrySetup()
        delegate: Component {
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
                                color: AccountTones.of(body.a.tone)
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 8
                                QText {
                                    Layout.fillWidth: true
                                    wrapMode: Text.Wrap
                                    textStyle: AppTheme.text.titleMedium.withColor(AccountTones.of(body.a.titleTone))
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
                        AddressRow {
                            Layout.fillWidth: true
                            label: root.texts.primary
                            copyTip: root.texts.copyPrimary
                            value: root.v.primary || ""
                        }
                        Item {
                            implicitHeight: 8
                        }
                        AddressRow {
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
                CheckResult {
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
        }
    }

    component AddressRow: RowLayout {
        id: row
        property string label: ""
        property string copyTip: ""
        property string value: ""
        spacing: 8
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            QText {
                textStyle: AppTheme.text.bodySmall.withColor(root.colors.textMuted)
                text: row.label
            }
            TextEdit {
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                LayoutMirroring.enabled: false
                horizontalAlignment: TextEdit.AlignLeft
                color: root.colors.text
                font: AppTheme.text.titleLarge.font
                text: row.value
            }
        }
        QPressable {
            implicitWidth: 36
            implicitHeight: 36
            tooltip: row.copyTip
            tap: () => screen.copyAddress(row.label, row.value, row)
            AccountIcon {
                anchors.centerIn: parent
                name: "copy"
                size: 20
                color: root.colors.textMuted
            }
        }
    }

    component CheckResult: Item {
        id: result
        readonly property var c: root.v.check || ({})
        implicitHeight: !root.v.hasCheck ? (screen.failed ? failedCard.implicitHeight : 120) : c.hidden ? 0 : card.implicitHeight
        Skeleton {
            visible: !root.v.hasCheck && !screen.failed
            anchors.fill: parent
        }
        QCard {
            id: failedCard
            visible: !root.v.hasCheck && screen.failed
            width: parent.width
            RowLayout {
                spacing: 12
                QGlyph {
                    name: "cloud-off"
                    size: 20
                    color: root.colors.textMuted
                }
                QText {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    textStyle: AppTheme.text.bodySmall.withColor(root.colors.textSecondary)
                    text: root.texts.checkUnreached
                }
            }
        }
        QCard {
            id: card
            visible: root.v.hasCheck === true && result.c.hidden !== true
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
                        color: AccountTones.of(result.c.tone || "muted")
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
                            textStyle: AppTheme.text.bodySmall.withColor(root.colors.textSecondary)
                            text: result.c.message || ""
                        }
                        QText {
                            visible: text !== ""
                            Layout.topMargin: 4
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            textStyle: AppTheme.text.bodySmall.withColor(root.colors.textMuted)
                            text: result.c.note || ""
                        }
                    }
                }
                RowLayout {
                    visible: result.c.elsewhere === true
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    spacing: 8
                    InfoBox {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        label: root.texts.registeredAddress
                        value: result.c.watching || ""
                    }
                    InfoBox {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        label: root.texts.currentAddress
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
                        color: root.colors.textMuted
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
                            required property var modelData
                            spacing: 0
                            QText {
                                anchors.baseline: val.baseline
                                text: modelData.label + ": "
                                textStyle: AppTheme.text.bodySmall.withColor(root.colors.textMuted)
                            }
                            QText {
                                id: val
                                text: modelData.value
                                textStyle: AppTheme.text.titleMedium.withColor(AccountTones.of(modelData.tone))
                            }
                            Item {
                                width: 12
                                height: 1
                            }
                        }
                    }
                }
                Repeater {
                    model: result.c.evidence || []
                    delegate: Rectangle {
                        required property var modelData
                        required property int index
                        objectName: "evidence"
                        Layout.fillWidth: true
                        Layout.topMargin: index === 0 ? 12 : 8
                        implicitHeight: evRow.implicitHeight + 24
                        radius: 10
                        color: root.colors.surface
                        border.width: 1
                        border.color: root.colors.border
                        RowLayout {
                            id: evRow
                            anchors.fill: parent
                            anchors.margins: 12
                            spacing: 12
                            AccountIcon {
                                name: modelData.console ? "gamepad" : "globe"
                                size: 17
                                color: modelData.console ? root.colors.accent : root.colors.textMuted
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
                                        textStyle: AppTheme.text.bodySmall.withColor(root.colors.textMuted)
                                        text: modelData.line
                                    }
                                }
                                QText {
                                    textStyle: AppTheme.text.bodySmall.withColor(root.colors.textMuted)
                                    text: modelData.ago
                                }
                            }
                        }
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
                        label: root.texts.checkAgain
                        icon.name: "refresh"
                        busy: screen.checking
                        run: () => screen.checkNow()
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
                    visible: screen.failed
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    wrapMode: Text.Wrap
                    textStyle: AppTheme.text.bodySmall.withColor(root.colors.warning)
                    text: root.texts.staleCheck
                }
            }
        }
    }

    component InfoBox: Rectangle {
        property string label: ""
        property string value: ""
        implicitHeight: infoCol.implicitHeight + 24
        radius: 10
        color: root.colors.surface
        border.width: 1
        border.color: root.colors.border
        Column {
            id: infoCol
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 2
            QText {
                textStyle: AppTheme.text.bodySmall.withColor(root.colors.textMuted)
                text: parent.parent.label
            }
            QText {
                width: parent.width
                elide: Text.ElideRight
                LayoutMirroring.enabled: false
                horizontalAlignment: Text.AlignLeft
                text: parent.parent.value
            }
        }
    }
}
