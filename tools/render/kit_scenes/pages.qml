import QtQuick
import Quelbor.Kit

QListPage {
    width: 480
    height: 520
    title: "دستگاه‌ها"
    refresh: () => new Promise(() => {})
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    floatingActionButton: QButton {
        label: "افزودن"
        expand: false
        run: () => {}
    }

    QSection {
        title: "این رایانه"
        subtitle: "آخرین فعالیت: همین حالا"
    }
    QCard {
        QText {
            text: "\u200FDESKTOP-7Q2 — ویندوز ۱۱"
        }
    }
    QSection {
        title: "دستگاه‌های دیگر"
    }
    QCard {
        tap: () => {}
        Row {
            spacing: 8
            QText {
                text: "لپ‌تاپ محل کار"
            }
            QChevron {
            }
        }
    }
    QCard {
        QText {
            text: "تلویزیون خانه"
        }
    }
}
