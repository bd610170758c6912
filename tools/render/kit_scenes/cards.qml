import QtQuick
import Quelbor.Kit

Rectangle {
    width: 480
    height: 560
    color: AppPaletteContext.colors.background
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        Row {
            width: parent.width
            spacing: 12
            BrandMark {
                size: 56
            }
            BrandMark {
                size: 48
            }
        }
        QSection {
            width: parent.width
            title: "دستگاه‌ها"
            subtitle: "رایانه‌هایی که با این حساب وصل شده‌اند"
            trailing: QChip {
                label: "۳ از ۵"
                color: AppPaletteContext.colors.accent
                icon: "check"
            }
        }
        QCard {
            width: parent.width
            Row {
                spacing: 8
                QText {
                    text: "کارت برجسته با سایه"
                    textStyle: AppTheme.text.titleMedium
                }
                QChevron {
                    size: 18
                }
            }
        }
        QCard {
            width: parent.width
            highlighted: true
            tap: () => {}
            QText {
                text: "کارت انتخاب‌شده، لبه‌ی سبز نیمه‌شفاف"
                wrapMode: Text.Wrap
            }
        }
        QCard {
            width: parent.width
            raised: false
            insets: 12
            Row {
                spacing: 8
                QChip {
                    label: "هشدار"
                    color: AppPaletteContext.colors.warning
                    icon: "warning"
                }
                QChip {
                    label: "خطا"
                    color: AppPaletteContext.colors.danger
                    icon: "error"
                }
                QChip {
                    label: "ساده"
                }
            }
        }
    }
}
