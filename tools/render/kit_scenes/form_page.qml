import QtQuick
import Quelbor.Kit

QPage {
    width: 480
    height: 480
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    footer: QButton {
        label: "دریافت کد"
        run: () => {}
    }

    BrandMark {
        size: 72
        anchors.horizontalCenter: parent.horizontalCenter
    }
    Item {
        width: 1
        height: 16
    }
    QText {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        textStyle: AppTheme.text.headlineMedium
        text: "ورود با شماره موبایل"
    }
    Item {
        width: 1
        height: 16
    }
    MobileField {
        width: parent.width
    }
    InlineMessage {
        width: parent.width
        message: "این شماره معتبر نیست."
        tone: "error"
    }
}
