import QtQuick
import Quelbor.Kit

Rectangle {
    width: 480
    height: 420
    color: AppPaletteContext.colors.background
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12
        QButton {
            label: "ورود به حساب"
            run: () => {}
        }
        QButton {
            label: "ورود به حساب"
            run: () => {}
            busy: true
        }
        QButton {
            label: "غیرفعال"
        }
        QButton {
            label: "تلاش دوباره"
            variant: "outlined"
            run: () => {}
            icon.name: "refresh"
        }
        Row {
            width: parent.width
            spacing: 8
            QButton {
                label: "انصراف"
                variant: "text"
                expand: false
                run: () => {}
            }
            QButton {
                label: "کوتاه"
                variant: "outlined"
                expand: false
                run: () => {}
            }
        }
    }
}
