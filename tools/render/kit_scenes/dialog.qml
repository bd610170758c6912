import QtQuick
import Quelbor.Kit

Rectangle {
    width: 480
    height: 360
    color: AppPaletteContext.colors.background
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12
        QText {
            width: parent.width
            text: "پشت گفت‌وگو"
        }
        QDivider {
        }
        QText {
            width: parent.width
            text: "ادامه‌ی صفحه"
        }
    }
    QConfirmDialog {
        id: dialog
        title: "حذف دستگاه"
        message: "این دستگاه از حساب شما حذف می‌شود و برای اتصال دوباره باید ثبت شود."
        confirmLabel: "حذف"
    }
    Timer {
        running: true
        interval: 1
        onTriggered: dialog.open()
    }
}
