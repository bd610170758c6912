import QtQuick
import Quelbor.Kit
import Quelbor.Desk

// A desktop dialog: the kit's dialog frame on the desktop look's solid
// floating surface with corners of 14, padded 20 all round, the title in the
// text colour. Put the content inside; `title` (optional) heads it.
QDialogFrame {
    width: implicitWidth
    surfaceColor: DeskTheme.look.solidSurface
    cornerRadius: DeskTheme.look.dialogRadius
    spacing: 0
    padding: 20
    topPadding: padding
    bottomPadding: padding
    titleInset: 20
    titleStyle: AppTheme.text.titleLarge.withColor(colors.text)
}
