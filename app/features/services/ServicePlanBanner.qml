import QtQuick
import QtQuick.Layouts
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// What the plan lets the user change (Services.banner).
QCard {
    id: root
    readonly property var banner: Services.banner
    insets: 16
    raised: true
    highlighted: root.banner.highlighted === true

    RowLayout {
        spacing: 12
        AccountIcon {
            Layout.alignment: Qt.AlignTop
            name: root.banner.glyph || ""
            size: 20
            color: AppPaletteContext.colors.tone(root.banner.tone || "accent")
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            QText {
                Layout.fillWidth: true
                textStyle: AppTheme.text.titleMedium
                text: root.banner.title || ""
                wrapMode: Text.Wrap
            }
            QText {
                Layout.fillWidth: true
                textStyle: AppTheme.text.bodySmall.withColor(AppPaletteContext.colors.textSecondary)
                text: root.banner.body || ""
                wrapMode: Text.Wrap
            }
        }
    }
}
