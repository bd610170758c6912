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
        QSegmented {
            width: parent.width
            value: "month"
            segments: [
                QSegment {
                    value: "month"
                    label: "ماهانه"
                },
                QSegment {
                    value: "season"
                    label: "سه‌ماهه"
                },
                QSegment {
                    value: "year"
                    label: "سالانه"
                    icon: "check"
                }
            ]
        }
        QSwitchTile {
            width: parent.width
            title: "مسدودکردن تبلیغات"
            subtitle: "دامنه‌های تبلیغاتی پاسخی نمی‌گیرند"
            icon: "lock"
            value: true
        }
        QSwitchTile {
            width: parent.width
            title: "محتوای بزرگسالان"
            subtitle: "x"
            icon: "lock"
            value: true
            lockNote: "در طرح فعلی شما در دسترس نیست"
        }
        QSwitchTile {
            width: parent.width
            title: "جست‌وجوی امن"
            subtitle: "در حال ذخیره"
            icon: "search"
            busy: true
        }
        QSwitchTile {
            width: parent.width
            title: "خاموش"
            subtitle: "بدون نماد"
            value: false
        }
        Row {
            width: parent.width
            spacing: 12
            QRefreshAction {
                run: () => {}
            }
            QRefreshAction {
                busy: true
                run: () => {}
            }
            QSwitch {
                checked: true
            }
            QSwitch {
                checked: false
            }
        }
    }
}
