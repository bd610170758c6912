import QtQuick
import Quelbor.Kit

// A body text the user can select and copy; plain text only.
TextEdit {
    id: root
    property textStyle textStyle: AppTheme.text.bodyMedium
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    textFormat: TextEdit.PlainText
    horizontalAlignment: TextEdit.AlignLeft
    font: textStyle.font
    color: textStyle.color
    selectionColor: AppTheme.alpha(AppPaletteContext.colors.accent, 0.35)
    selectedTextColor: AppPaletteContext.colors.text
    activeFocusOnPress: true
}
