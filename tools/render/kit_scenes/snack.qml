import QtQuick
import Quelbor.Kit

QSnackHost {
    id: host
    width: 480
    height: 360
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    Rectangle {
        id: page
        anchors.fill: parent
        color: AppPaletteContext.colors.background
        QText {
            anchors.centerIn: parent
            text: "پیام کوتاه پایین صفحه"
        }
    }
    Component.onCompleted: {
        QSnack.showNote(page, "این پیام جایگزین می‌شود");
        QSnack.showProblem(page, "پرداخت انجام نشد؛ موجودی کیف پول کافی نیست و باید آن را شارژ کنید تا بتوانید ادامه دهید. این متن بلندتر از دو خط است و باید با سه نقطه کوتاه شود تا جای بیشتری نگیرد.");
    }
}
