import QtQuick
import Quelbor.Kit

Rectangle {
    width: 480
    height: 1260
    color: AppPaletteContext.colors.background
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8
        QSection {
            width: parent.width
            title: "بارگذاری نخست"
        }
        AsyncView {
            width: parent.width
            value: Async.loading()
            loading: Component {
                SkeletonList {
                    count: 2
                    blockHeight: 64
                }
            }
        }
        QSection {
            width: parent.width
            title: "داده‌ی قدیمی"
        }
        AsyncView {
            width: parent.width
            value: Async.data(["الف"]).toError(Async.serviceError("x"))
            delegate: Component {
                QCard {
                    property var payload
                    QText {
                        text: "فهرست دستگاه‌ها (" + Kit.persianDigits(String(payload.length)) + ")"
                    }
                }
            }
        }
        QSection {
            width: parent.width
            title: "خطا"
        }
        AsyncView {
            width: parent.width
            value: Async.failure("اتصال به سرور برقرار نشد.")
        }
        EmptyView {
            width: parent.width
            icon: "inbox"
            title: "هنوز تیکتی ندارید"
            message: "هر وقت سؤالی داشتید از همین‌جا بپرسید."
            action: QButton {
                label: "تیکت تازه"
                expand: false
                run: () => {}
            }
        }
        InlineMessage {
            width: parent.width
            message: "رمز عبور نادرست است. دوباره امتحان کنید."
            tone: "error"
        }
        InlineMessage {
            width: parent.width
            message: "اشتراک شما سه روز دیگر تمام می‌شود."
            tone: "warning"
        }
        InlineMessage {
            width: parent.width
            message: "کد تأیید به شماره‌ی شما فرستاده شد."
            tone: "info"
        }
        InlineMessage {
            width: parent.width
            message: "تغییرات ذخیره شد."
            tone: "success"
        }
    }
}
