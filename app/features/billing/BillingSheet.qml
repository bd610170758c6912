import QtQuick
import Quelbor.Kit

// The billing screens' sheet: the kit's sheet, padded 16 (20 at the top, 24
// at the foot), as tall as the window less 48, its content 12 apart and held
// at its ends when scrolled. `dismissible` sheets close on a tap outside and
// on Esc.
QSheet {
    padding: 16
    topPadding: 20
    bottomPadding: 24
    maxHeight: parent ? parent.height - 48 : 600
    contentSpacing: 12
    contentTopMargin: 0
    contentSideMargin: 0
    contentBottomMargin: 0
    boundsBehavior: Flickable.StopAtBounds
    handleTop: 8
    handleColor: colors.border
}
