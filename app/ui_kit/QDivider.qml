import QtQuick
import Quelbor.Kit

// A 1 px hairline.
Rectangle {
    width: parent ? parent.width : 0
    implicitHeight: 1
    height: 1
    color: AppPaletteContext.colors.border
}
