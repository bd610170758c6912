import QtQuick
import Quelbor.Kit

// The kit's sheet from the bottom edge, with its handle, over a page.
Rectangle {
    width: 480
    height: 420
    color: AppPaletteContext.colors.background
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    QText {
        x: 16
        y: 16
        width: parent.width - 32
        text: "پشت برگه"
    }
    QSheet {
        id: sheet
        QText {
            width: parent.width
            textStyle: AppTheme.text.titleLarge
            text: "انتخاب سرور"
        }
        QText {
            width: parent.width
            wrapMode: Text.Wrap
            textStyle: AppTheme.text.bodyMedium.withColor(AppPaletteContext.colors.textSecondary)
            text: "سروری را برگزینید که ترافیک از آن بیرون می‌رود."
        }
        QButton {
            label: "ادامه"
            run: () => sheet.close()
        }
    }
    Timer {
        running: true
        interval: 1
        onTriggered: sheet.open()
    }
}
