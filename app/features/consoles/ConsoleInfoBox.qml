import QtQuick
import QtQuick.Layouts
import Quelbor.App
import Quelbor.Kit
import Quelbor.Core
import Quelbor.Features

// A labelled value in a box (the check's evidence).
Rectangle {
    id: box
    readonly property var colors: AppPaletteContext.colors
    property string label: ""
    property string value: ""
    implicitHeight: infoCol.implicitHeight + 24
    radius: 10
    color: colors.surface
    border.width: 1
    border.color: colors.border
    Column {
        id: infoCol
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 2
        QText {
            textStyle: AppTheme.text.bodySmall.withColor(box.colors.textMuted)
            text: box.label
        }
        QText {
            width: parent.width
            elide: Text.ElideRight
            LayoutMirroring.enabled: false
            horizontalAlignment: Text.AlignLeft
            text: box.value
        }
    }
}
