import QtQuick
import Quelbor.Kit

// The kit's text and search fields right to left: empty with its hint,
// filled, refused, focused, and a search box with its clear button.
Rectangle {
    width: 480
    height: 400
    color: AppPaletteContext.colors.background
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12
        QTextField {
            width: parent.width
            height: 52
            placeholderText: "نام"
        }
        QTextField {
            width: parent.width
            height: 52
            text: "سارا رضایی"
        }
        QTextField {
            width: parent.width
            height: 52
            text: "user@example"
            invalid: true
            LayoutMirroring.enabled: false
        }
        QTextField {
            width: parent.width
            height: 52
            placeholderText: "کد تخفیف"
            Component.onCompleted: forceActiveFocus()
        }
        QSearchField {
            width: parent.width
            placeholderText: "جستجوی برنامه یا بازی"
        }
        QSearchField {
            width: parent.width
            text: "Discord"
            clearable: true
            clearLabel: "پاک کردن"
        }
    }
}
