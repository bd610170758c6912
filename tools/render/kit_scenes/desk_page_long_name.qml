import QtQuick
import Quelbor.Kit
import Quelbor.Desk

// A desktop page greeting a name as long as a pasted one: the title ends in an
// ellipsis, inside the header.
Rectangle {
    width: 880
    height: 600
    color: AppPaletteContext.colors.background
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    DeskPage {
        anchors.fill: parent
        title: "عصر بخیر، " + "سیاوش".repeat(800)
        subtitle: "وضعیت اتصال این دستگاه و سرویس‌ها"
        refresh: () => {}
    }
}
