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
}
