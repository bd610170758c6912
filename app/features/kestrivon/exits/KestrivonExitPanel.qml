import QtQuick
import QtQuick.Layouts
import Quelbor.Kit
import Quelbor.Desk
import Quelbor.Features

// The exit picker's content: a header, the automatic choice, then every server
// with its flag, ping quality and availability. The host frames it (a dialog
// on a wide window, a bottom sheet otherwise) and opens it through
// KestrivonPicker.showKestrivonExitPicker, which loads the shared status again.
//   dialog   the dialog form: a top margin and a close button (closeRequested)
Item {
    id: root

    property bool dialog: false
    signal closeRequested

    readonly property var colors: AppPaletteContext.colors
    readonly property exitPickerTexts texts: KestrivonPicker.texts
    readonly property color routeColor: AppPaletteContext.colors.route
    readonly property int columns: KestrivonPicker.columns(panelColumn.width)

    implicitHeight: panelColumn.implicitHeight + (dialog ? 24 : 0) + 24

    // The picker stops watching the status once its panel is gone.
    Component.onDestruction: KestrivonPicker.release()

    // A square with the route gradient holding an icon in dark ink.
    component IconTile: DiagonalTile {
        property string icon: ""
        property real side: 44
        implicitWidth: side
        implicitHeight: side
        radius: 0.3 * side
        from: AppPaletteContext.colors.route
        to: AppPaletteContext.colors.brand
        QGlyph {
            anchors.centerIn: parent
            name: parent.icon
            size: 0.56 * parent.side
            color: AppPaletteContext.colors.onRoute
        }
    }

    component Badge: Rectangle {
        property string text: ""
        property color tone: AppPaletteContext.colors.route
        implicitWidth: badgeText.implicitWidth + 12
        implicitHeight: badgeText.implicitHeight + 4
        radius: 6
        color: AppTheme.alpha(tone, 0.14)
        QText {
            id: badgeText
            anchors.centerIn: parent
            text: parent.text
            textStyle: AppTheme.text.labelSmall.withWeight(700).withColor(parent.tone)
        }
    }

    component SelectedMark: Rectangle {
        property bool selected: false
        implicitWidth: 22
        implicitHeight: 22
        radius: 11
        color: selected ? AppPaletteContext.colors.route : "transparent"
        border.width: selected ? 0 : 1.5
        border.color: AppPaletteContext.colors.textMuted
        Behavior on color  {
            ColorAnimation {
                duration: Motion.of(180)
            }
        }
        QGlyph {
            anchors.centerIn: parent
            name: "check-mark"
            size: 15
            color: AppPaletteContext.colors.onRoute
            opacity: parent.selected ? 1 : 0
            Behavior on opacity  {
                NumberAnimation {
                    duration: Motion.of(180)
                }
            }
        }
    }

    component Ping: Row {
        property int level: 0
        property string tone: ""
        property string text: ""
        spacing: 6
        SignalBars {
            anchors.verticalCenter: parent.verticalCenter
            level: parent.level
            color: AppPaletteContext.colors.tone(parent.tone)
            barHeight: 11
        }
        QText {
            anchors.verticalCenter: parent.verticalCenter
            text: parent.text
            textStyle: AppTheme.text.bodySmall.withColor(AppPaletteContext.colors.textSecondary)
        }
    }

    // A choice's box: corners 14; its content stands 12 inside (x, y 12 and
    // the box's height set from it). Selected boxes glow in the route colour.
    component Selectable: QPressable {
        id: sel
        property bool selected: false
        property bool gradient: false
        pressScale: 0.985
        QShadow {
            cornerRadius: 14
            shadows: DeskTheme.shadow(AppTheme.alpha(AppPaletteContext.colors.route, 0.22), 0, 0, 14)
            opacity: sel.selected ? 1 : 0
            Behavior on opacity  {
                NumberAnimation {
                    duration: Motion.of(180)
                    easing.type: Easing.OutQuad
                }
            }
        }
        DiagonalTile {
            anchors.fill: parent
            visible: sel.gradient
            radius: 14
            from: AppTheme.alpha(AppPaletteContext.colors.route, 0.16)
            to: AppTheme.alpha(AppPaletteContext.colors.brand, 0.08)
        }
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: sel.gradient ? "transparent" : AppTheme.alpha(AppPaletteContext.colors.surfaceRaised, sel.selected ? 0.9 : 0.55)
            border.width: sel.selected ? 1.5 : 1
            border.color: sel.selected ? AppPaletteContext.colors.route : AppPaletteContext.colors.border
            Behavior on color  {
                ColorAnimation {
                    duration: Motion.of(180)
                    easing.type: Easing.OutQuad
                }
            }
            Behavior on border.color  {
                ColorAnimation {
                    duration: Motion.of(180)
                    easing.type: Easing.OutQuad
                }
            }
        }
    }

    Column {
        id: panelColumn
        x: 24
        y: root.dialog ? 24 : 0
        width: root.width - 48
        spacing: 12

        // Header: globe tile, title and count, the close button in dialog form.
        RowLayout {
            width: parent.width
            spacing: 12
            IconTile {
                icon: "globe"
                side: 44
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                QText {
                    objectName: "exitPickerTitle"
                    Layout.fillWidth: true
                    text: KestrivonPicker.title
                    textStyle: AppTheme.text.titleMedium.withWeight(800)
                }
                QText {
                    Layout.fillWidth: true
                    text: KestrivonPicker.subtitle
                    textStyle: AppTheme.text.bodySmall.withColor(root.colors.textSecondary)
                }
            }
            DeskButton {
                objectName: "exitPickerClose"
                visible: root.dialog
                icon: "close"
                kind: DeskButtonKind.subtle
                tooltip: root.texts.close
                run: () => root.closeRequested()
            }
        }

        QEntrance {
            width: parent.width
            index: 0
            Selectable {
                objectName: "exitAutoCard"
                selected: KestrivonPicker.autoSelected
                gradient: true
                semanticLabel: root.texts.autoTitle
                tap: () => KestrivonPicker.choose("")
                implicitHeight: autoBody.implicitHeight + 24
                Column {
                    id: autoBody
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 10
                    RowLayout {
                        width: parent.width
                        spacing: 12
                        IconTile {
                            icon: "sparkles"
                            side: 40
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Row {
                                spacing: 8
                                QText {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: root.texts.autoTitle
                                    textStyle: AppTheme.text.titleSmall.withWeight(700)
                                }
                                Badge {
                                    objectName: "exitAutoBadge"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: root.texts.autoBadge
                                    tone: root.routeColor
                                }
                            }
                            QText {
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                                text: root.texts.autoLine
                                textStyle: AppTheme.text.bodySmall.withColor(root.colors.textSecondary)
                            }
                        }
                        SelectedMark {
                            selected: KestrivonPicker.autoSelected
                        }
                    }
                    Flow {
                        width: parent.width
                        spacing: 6
                        Repeater {
                            model: root.texts.features
                            delegate: Rectangle {
                                // qmllint disable unqualified
                                required property var modelData
                                width: chipRow.implicitWidth + 16
                                height: chipRow.implicitHeight + 8
                                radius: 8
                                color: AppTheme.alpha(root.colors.surface, 0.5)
                                border.width: 1
                                border.color: root.colors.border
                                Row {
                                    id: chipRow
                                    anchors.centerIn: parent
                                    spacing: 4
                                    QGlyph {
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: modelData.icon
                                        size: 13
                                        color: root.colors.textSecondary
                                    }
                                    QText {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: modelData.text
                                        textStyle: AppTheme.text.labelSmall.withColor(root.colors.textSecondary)
                                    }
                                }
                                // qmllint enable unqualified
                            }
                        }
                    }
                    Row {
                        width: parent.width
                        visible: KestrivonPicker.automaticLabel !== ""
                        spacing: 8
                        ServerFlag {
                            anchors.verticalCenter: parent.verticalCenter
                            code: KestrivonPicker.automaticCode
                            height: 16
                        }
                        QText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: KestrivonPicker.automaticLabel
                            textFormat: Text.PlainText
                            textStyle: AppTheme.text.bodySmall.withColor(root.colors.textSecondary)
                        }
                        Ping {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: KestrivonPicker.automaticPing !== ""
                            level: KestrivonPicker.automaticLevel
                            tone: KestrivonPicker.automaticTone
                            text: KestrivonPicker.automaticPing
                        }
                    }
                }
            }
        }

        QText {
            text: root.texts.section
            textStyle: AppTheme.text.labelLarge.withWeight(700).withColor(root.colors.textSecondary)
        }

        Flow {
            width: parent.width
            spacing: 8
            Repeater {
                model: KestrivonPicker.tiles
                delegate: QEntrance {
                    // qmllint disable unqualified
                    id: tile
                    // The automatic card enters first (0), then the tiles.
                    readonly property var entry: modelData
                    width: root.columns === 2 ? (panelColumn.width - 8) / 2 : panelColumn.width
                    index: model.index + 1
                    Selectable {
                        objectName: "exitTile-" + tile.entry.id
                        selected: tile.entry.selected
                        opacity: tile.entry.tappable ? 1 : 0.5
                        semanticLabel: tile.entry.country
                        tap: tile.entry.tappable ? () => KestrivonPicker.choose(tile.entry.id) : null
                        implicitHeight: tileBody.implicitHeight + 24
                        RowLayout {
                            id: tileBody
                            x: 12
                            y: 12
                            width: parent.width - 24
                            spacing: 10
                            ServerFlag {
                                code: tile.entry.code
                                Layout.preferredHeight: 28
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                RowLayout {
                                    Layout.fillWidth: true
                                    spacing: 6
                                    QText {
                                        Layout.fillWidth: !tile.entry.best
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                        text: tile.entry.country
                                        textFormat: Text.PlainText
                                        textStyle: AppTheme.text.titleSmall.withWeight(700)
                                    }
                                    Badge {
                                        visible: tile.entry.best
                                        text: root.texts.best
                                        tone: root.colors.success
                                    }
                                    Item {
                                        Layout.fillWidth: tile.entry.best
                                    }
                                }
                                RowLayout {
                                    Layout.fillWidth: true
                                    spacing: 4
                                    QGlyph {
                                        name: "dns"
                                        size: 13
                                        color: root.colors.textMuted
                                    }
                                    QText {
                                        Layout.fillWidth: true
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                        text: tile.entry.datacenter
                                        textFormat: Text.PlainText
                                        textStyle: AppTheme.text.bodySmall.withColor(root.colors.textSecondary)
                                    }
                                }
                            }
                            QGlyph {
                                visible: tile.entry.down
                                name: "cloud-off"
                                size: 20
                                color: root.colors.textMuted
                            }
                            Column {
                                visible: !tile.entry.down
                                spacing: 4
                                SignalBars {
                                    anchors.right: parent.right
                                    level: tile.entry.level
                                    color: AppPaletteContext.colors.tone(tile.entry.levelColor)
                                    barHeight: 14
                                }
                                QText {
                                    anchors.right: parent.right
                                    text: tile.entry.ping
                                    textStyle: AppTheme.text.labelSmall.withColor(root.colors.textSecondary)
                                }
                            }
                            SelectedMark {
                                selected: tile.entry.selected
                            }
                        }
                    }
                    // qmllint enable unqualified
                }
            }
        }

        RowLayout {
            width: parent.width
            spacing: 8
            QGlyph {
                name: "gamepad"
                size: 16
                color: root.colors.textMuted
            }
            QText {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: root.texts.footer
                textStyle: AppTheme.text.bodySmall.withColor(root.colors.textMuted)
            }
        }
    }
}
