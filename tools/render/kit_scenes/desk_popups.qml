import QtQuick
import QtQuick.Templates as T
import Quelbor.Kit
import Quelbor.Desk

// The floating surfaces: a dialog, a pop-up menu, a tooltip and the scroll bar
// (hovered and at rest).
Rectangle {
    width: 720
    height: 440
    color: AppPaletteContext.colors.background
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    Item {
        id: anchor
        x: 480
        y: 30
        width: 200
        height: 10
        DeskMenu {
            id: menu
            DeskMenuItem {
                text: "کپی نشانی"
            }
            DeskMenuItem {
                text: "باز کردن در مرورگر"
            }
            DeskMenuItem {
                text: "حذف"
                enabled: false
            }
        }
    }
    DeskDialog {
        id: dialog
        title: "خروج از حساب"
        width: 360
        QText {
            width: 320
            wrapMode: Text.Wrap
            text: "اتصال قطع می‌شود و باید دوباره وارد شوید."
            textStyle: AppTheme.text.bodyMedium.withColor(AppPaletteContext.colors.textSecondary)
        }
        footer: Row {
            layoutDirection: Qt.RightToLeft
            spacing: 8
            padding: 16
            DeskButton {
                label: "انصراف"
                run: () => dialog.close()
            }
            DeskButton {
                label: "خروج"
                kind: DeskButtonKind.accent
                color: AppPaletteContext.colors.danger
                run: () => dialog.close()
            }
        }
    }
    Item {
        x: 60
        y: 330
        width: 80
        height: 30
        DeskToolTip {
            text: "تنظیمات"
            visible: true
            delay: 0
        }
    }
    DeskScrollBar {
        x: 20
        y: 40
        height: 300
        orientation: Qt.Vertical
        size: 0.3
        position: 0.2
        active: true
    }
    Timer {
        running: true
        interval: 1
        onTriggered: {
            menu.open();
            dialog.open();
        }
    }
}
