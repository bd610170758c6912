import QtQuick
import Quelbor.App
import Quelbor.Kit

// How many of a category's services are on: `category` is Services.categoryCount(key).
QChip {
    property var category: ({})
    label: category.countText || ""
    color: category.countLit ? AppPaletteContext.colors.accent : AppPaletteContext.colors.textMuted
}
