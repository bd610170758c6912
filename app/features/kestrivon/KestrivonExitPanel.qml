import QtQuick
import Quelbor.Kit
import Quelbor.Features

// The exit picker's content: the automatic choice, then every server with its
// ping quality. A minimal view of the picker's logic; the route pages frame it.
Item {
    id: root

    readonly property var colors: AppPaletteContext.colors
    readonly property color routeColor: AppTheme.isDark ? "#22D3EE" : "#0E7490"
    readonly property int columns: KestrivonPicker.columns(width - 48)

    implicitHeight: panelColumn.implicitHeight + 48
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    function slot(name) {
        return name === "danger" ? colors.danger : name === "warning" ? colors.warning
             : name === "success" ? colors.success : colors.textMuted
    }

    Component.onCompleted: KestrivonPicker.refresh()

    Column {
        id: panelColumn
        x: 24
        y: 24
        width: root.width - 48
        spacing: 12

        QText {
            width: parent.width
            text: KestrivonPicker.title
            textStyle: AppTheme.text.titleMedium
            color: root.colors.text
        }
        QText {
            width: parent.width
            text: KestrivonPicker.subtitle
            color: root.colors.textSecondary
        }

        QCard {
            objectName: "exitAutoCard"
            width: parent.width
            highlighted: KestrivonPicker.autoSelected
            Column {
                width: parent.width
                spacing: 4
                QText {
                    width: parent.width
                    text: "انتخاب هوشمند کلبور"
                    color: root.routeColor
                }
                QText {
                    width: parent.width
                    text: KestrivonPicker.automaticLabel
                    textFormat: Text.PlainText
                    color: root.colors.textSecondary
                    visible: text.length > 0
                }
            }
            TapHandler {
                onTapped: KestrivonPicker.choose("")
            }
        }

        Flow {
            width: parent.width
            spacing: 8
            Repeater {
                model: KestrivonPicker.tiles
                delegate: QCard {
                    required property var modelData
                    objectName: "exitTile-" + modelData.id
                    width: root.columns === 2 ? (panelColumn.width - 8) / 2 : panelColumn.width
                    highlighted: modelData.selected
                    opacity: modelData.tappable ? 1 : 0.5
                    Column {
                        width: parent.width
                        spacing: 2
                        ServerFlag { code: modelData.code; height: 18 }
                        QText {
                            width: parent.width
                            text: modelData.country + (modelData.best ? " · کمترین پینگ" : "")
                            textFormat: Text.PlainText
                            color: root.colors.text
                        }
                        QText {
                            width: parent.width
                            text: modelData.datacenter
                            textFormat: Text.PlainText
                            color: root.colors.textSecondary
                        }
                        QText {
                            width: parent.width
                            text: modelData.down ? "" : modelData.ping
                            color: root.slot(modelData.levelColor)
                        }
                    }
                    TapHandler {
                        enabled: modelData.tappable
                        onTapped: KestrivonPicker.choose(modelData.id)
                    }
                }
            }
        }

        QText {
            width: parent.width
            text: "بازی در جریان قطع نمی‌شود؛ اتصال‌های تازه از سرور جدید می‌روند."
            color: root.colors.textMuted
        }
    }
}
