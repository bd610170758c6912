import QtQuick
import QtQuick.Layouts
import Quelbor.App
import Quelbor.Kit
import Quelbor.Core
import Quelbor.Features

// One address of the consoles screen, selectable, with its copy button.
RowLayout {
    id: row
    required property ConsolesScreenModel screen
    readonly property var colors: AppPaletteContext.colors
    property string label: ""
    property string copyTip: ""
    property string value: ""
    spacing: 8
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        QText {
            textStyle: AppTheme.text.bodySmall.withColor(row.colors.textMuted)
            text: row.label
        }
        TextEdit {
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.PlainText
            LayoutMirroring.enabled: false
            horizontalAlignment: TextEdit.AlignLeft
            color: row.colors.text
            font: AppTheme.text.titleLarge.font
            text: row.value
        }
    }
    QPressable {
        implicitWidth: 36
        implicitHeight: 36
        tooltip: row.copyTip
        tap: () => row.screen.copyAddress(row.label, row.value, row)
        AccountIcon {
            anchors.centerIn: parent
            name: "copy"
            size: 20
            color: row.colors.textMuted
        }
    }
}
