import QtQuick
import Quelbor.Kit

// Text in a style of the theme; plain text only (service texts are never markup).
Text {
    property textStyle textStyle: AppTheme.text.bodyMedium

    font: textStyle.font
    color: textStyle.color
    lineHeightMode: Text.FixedHeight
    lineHeight: textStyle.lineHeightPx
    textFormat: Text.PlainText
    // Start-aligned: layout mirroring turns it to the right in right-to-left
    // pages, also for texts that begin with digits.
    horizontalAlignment: Text.AlignLeft
}
