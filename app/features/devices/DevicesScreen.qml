import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// The account's devices with their personal addresses: rename, a new address, revoke.
QListPage {
    id: root
    title: DevicesTexts.title
    refresh: () => Devices.refreshNow()
    Component.onCompleted: Devices.ensureLoaded()
    readonly property var colors: AppPaletteContext.colors

    AsyncView {
        value: Devices.value
        onRetry: Devices.refreshNow()
        delegate: Component {
            // qmllint disable unqualified
            Column {
                property var payload
                spacing: 8
                readonly property var v: Devices.view
                EmptyView {
                    visible: parent.v.empty === true
                    icon: "devices"
                    title: DevicesTexts.emptyTitle
                    message: DevicesTexts.emptyMessage
                }
                QCard {
                    id: allowance
                    visible: parent.v.empty !== true
                    width: parent.width
                    readonly property var a: parent.v.allowance || ({})
                    RowLayout {
                        spacing: 12
                        AccountIcon {
                            Layout.alignment: Qt.AlignTop
                            name: allowance.a.glyph || ""
                            size: 22
                            color: AppPaletteContext.colors.tone(allowance.a.tone || "accent")
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            QText {
                                visible: text !== ""
                                Layout.fillWidth: true
                                textStyle: AppTheme.text.titleMedium
                                text: allowance.a.title || ""
                            }
                            QText {
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                                textStyle: AppTheme.text.bodySmall.withColor(root.colors.textSecondary)
                                text: allowance.a.text || ""
                            }
                        }
                    }
                }
                Repeater {
                    model: Devices.deviceModel
                    delegate: DeviceCard {
                        required property var entry
                        objectName: "deviceCard-" + entry.id
                        device: entry
                        width: parent ? parent.width : 0
                    }
                }
            }
            // qmllint enable unqualified
        }
    }

    component DeviceCard: QCard {
        // qmllint disable unqualified
        id: card
        property var device: ({})
        property bool revealed: false
        // Read again when the device changes (a new address while shown).
        readonly property string shown: revealed ? Devices.revealAddress(device.id || 0) : ""
        ColumnLayout {
            spacing: 12
            RowLayout {
                spacing: 12
                AccountIcon {
                    name: card.device.glyph || "devices"
                    size: 22
                    color: root.colors.textSecondary
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    QText {
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        textStyle: AppTheme.text.titleMedium
                        text: card.device.title || ""
                    }
                    QText {
                        visible: text !== ""
                        Layout.fillWidth: true
                        textStyle: AppTheme.text.bodySmall.withColor(root.colors.textSecondary)
                        text: card.device.model || ""
                    }
                }
                QChip {
                    visible: (card.device.chip || "") !== ""
                    label: card.device.chip || ""
                    color: AppPaletteContext.colors.tone(card.device.chipTone || "secondary")
                }
                IconButton {
                    id: more
                    objectName: "deviceMenuButton"
                    glyph: "more"
                    tip: DevicesTexts.options
                    run: () => menu.open()
                }
            }
            Rectangle {
                visible: card.device.hasAddress === true
                Layout.fillWidth: true
                implicitHeight: credRow.implicitHeight + 16
                radius: 14
                color: root.colors.background
                border.width: 1
                border.color: root.colors.border
                RowLayout {
                    id: credRow
                    anchors.fill: parent
                    anchors.margins: 8
                    spacing: 4
                    QText {
                        Layout.fillWidth: true
                        LayoutMirroring.enabled: false
                        horizontalAlignment: Text.AlignLeft
                        wrapMode: Text.WrapAnywhere
                        elide: Text.ElideRight
                        maximumLineCount: card.revealed ? 6 : 2
                        textStyle: Mono.on(AppTheme.text.bodySmall).withColor(root.colors.textSecondary)
                        text: card.revealed ? card.shown : (card.device.masked || "")
                    }
                    IconButton {
                        glyph: card.revealed ? "eye-off" : "eye"
                        tip: card.revealed ? DevicesTexts.hide : DevicesTexts.show
                        run: () => {
                            card.revealed = !card.revealed;
                        }
                    }
                    IconButton {
                        glyph: "copy"
                        tip: DevicesTexts.copy
                        run: () => Devices.copyAddress(card.device.id, card)
                    }
                }
            }
        }
        // Opens at its button, its start edge under the button's, kept inside the window.
        T.Menu {
            id: menu
            objectName: "deviceMenu"
            parent: more
            x: more.width - width
            y: more.height + 4
            margins: 8
            width: 220
            implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
            padding: 8
            background: Rectangle {
                radius: 14
                color: root.colors.surfaceRaised
                border.width: 1
                border.color: root.colors.border
            }
            // The menu's own list of its entries: a menu hands presses only to
            // its menu items, so entries of another kind never take a click.
            contentItem: ListView {
                implicitHeight: contentHeight
                model: menu.contentModel
                interactive: false
                clip: true
                currentIndex: menu.currentIndex
            }
            DeviceMenuEntry {
                text: DevicesTexts.rename
                onTriggered: card.act("rename")
            }
            DeviceMenuEntry {
                text: DevicesTexts.newAddress
                onTriggered: card.act("rotate")
            }
            DeviceMenuEntry {
                text: DevicesTexts.revoke
                onTriggered: card.act("revoke")
            }
        }
        function act(key) {
            if (key === "rename") {
                nameField.text = card.device.label || "";
                nameDialog.open();
            } else if (key === "rotate")
                rotateDialog.open();
            else
                revokeDialog.open();
        }
        QConfirmDialog {
            id: rotateDialog
            title: DevicesTexts.newAddress
            message: DevicesTexts.newAddressMessage
            confirmLabel: DevicesTexts.newAddressConfirm
            onConfirmed: Devices.rotateFromView(card.device.id, card)
        }
        QConfirmDialog {
            id: revokeDialog
            title: DevicesTexts.revoke
            message: DevicesTexts.revokeMessage
            confirmLabel: DevicesTexts.revokeConfirm
            onConfirmed: Devices.revokeFromView(card.device.id, card)
        }
        QConfirmDialog {
            id: nameDialog
            objectName: "renameDialog"
            title: DevicesTexts.nameTitle
            confirmLabel: DevicesTexts.save
            onOpened: nameField.forceActiveFocus()
            onConfirmed: Devices.renameFromView(card.device.id, nameField.text, card)
            contentItem: QTextField {
                id: nameField
                maximumLength: 60
                placeholderText: DevicesTexts.namePlaceholder
                padding: 12
                startPadding: 12
                endPadding: 12
                cornerRadius: 12
                fill: root.colors.background
                ringColor: root.colors.border
                ringWidth: 1
                onAccepted: {
                    nameDialog._answered = true;
                    nameDialog.close();
                    nameDialog.confirmed();
                }
            }
        }
        // qmllint enable unqualified
    }

    // An entry of the device menu: its text at the start, a soft highlight
    // under the pointer or the keyboard.
    component DeviceMenuEntry: T.MenuItem {
        // qmllint disable unqualified
        id: entry
        width: ListView.view ? ListView.view.width : implicitWidth
        implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
        implicitHeight: Math.max(40, contentItem.implicitHeight + topPadding + bottomPadding)
        padding: 10
        leftPadding: 12
        rightPadding: 12
        Accessible.role: Accessible.MenuItem
        Accessible.name: text
        contentItem: QText {
            text: entry.text
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            textStyle: AppTheme.text.labelLarge.withColor(root.colors.accent)
        }
        background: Rectangle {
            radius: 10
            color: entry.down || entry.highlighted || entry.hovered ? AppTheme.alpha(root.colors.accent, 0.08) : "transparent"
        }
        // qmllint enable unqualified
    }

    component IconButton: QPressable {
        // qmllint disable unqualified
        id: ib
        property string glyph: ""
        property string tip: ""
        property var run: null
        implicitWidth: 36
        implicitHeight: 36
        tooltip: tip
        tap: () => {
            if (ib.run)
                ib.run();
        }
        AccountIcon {
            anchors.centerIn: parent
            name: ib.glyph
            size: 20
            color: root.colors.textSecondary
        }
        // qmllint enable unqualified
    }
}
