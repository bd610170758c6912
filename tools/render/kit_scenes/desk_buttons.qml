import QtQuick
import Quelbor.Kit
import Quelbor.Desk

// Buttons of every kind and state, pills, headings, figures and the spacing layouts.
Rectangle {
    width: 720
    height: 560
    color: AppPaletteContext.colors.background
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    readonly property var pal: AppPaletteContext.colors

    Stacked {
        anchors.fill: parent
        anchors.margins: 24
        gap: 16
        Row {
            spacing: 10
            DeskButton {
                label: "اتصال"
                kind: DeskButtonKind.accent
                run: () => {}
                large: true
            }
            DeskButton {
                label: "ادامه"
                kind: DeskButtonKind.accent
                run: () => {}
            }
            DeskButton {
                label: "آبی"
                kind: DeskButtonKind.accent
                color: pal.info
                run: () => {}
            }
            DeskButton {
                label: "غیرفعال"
                kind: DeskButtonKind.accent
            }
            DeskButton {
                label: "صبر کنید"
                kind: DeskButtonKind.accent
                busy: true
                run: () => {}
            }
        }
        Row {
            spacing: 10
            DeskButton {
                label: "جزئیات"
                icon: "info"
                run: () => {}
            }
            DeskButton {
                label: "تلاش دوباره"
                icon: "refresh"
                run: () => {}
                large: true
            }
            DeskButton {
                label: "غیرفعال"
            }
            DeskButton {
                icon: "close"
                tooltip: "بستن"
                run: () => {}
            }
            DeskButton {
                label: "حذف"
                kind: DeskButtonKind.subtle
                color: pal.danger
                run: () => {}
            }
            DeskButton {
                label: "بیشتر"
                kind: DeskButtonKind.subtle
                icon: "chevron-left"
                run: () => {}
            }
        }
        Row {
            spacing: 10
            DeskPill {
                label: "متصل · 12 ms"
                color: pal.success
                pulse: true
            }
            DeskPill {
                label: "قطع است"
                color: pal.textMuted
            }
            DeskPill {
                label: "قفل"
                icon: "lock"
                color: pal.warning
            }
            DeskPill {
                label: "خطا 3"
                color: pal.danger
            }
        }
        CardHeading {
            icon: "info"
            title: "مسیر ویژه"
            subtitle: "ترافیک بازی‌ها از سرور نزدیک"
            trailing: DeskPill {
                label: "فعال"
                color: pal.success
            }
        }
        CardHeading {
            icon: "lock"
            title: "فیلتر محتوا"
            color: pal.warning
        }
        Cols {
            gap: 12
            flex: [2, 1, 1]
            Figure {
                label: "پرسش‌های پاسخ‌داده"
                value: 12840
            }
            Figure {
                label: "تأخیر"
                value: 38
                unit: "ms"
                color: pal.success
            }
            Figure {
                label: "زمان اتصال"
            }
        }
        Cols {
            gap: 12
            Rectangle {
                implicitHeight: 28
                radius: 6
                color: AppTheme.alpha(pal.info, 0.3)
            }
            Rectangle {
                implicitHeight: 40
                radius: 6
                color: AppTheme.alpha(pal.success, 0.3)
            }
        }
    }
}
