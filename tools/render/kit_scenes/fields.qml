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
        spacing: 16
        MobileField {
            width: parent.width
        }
        MobileField {
            width: parent.width
            text: "0912 345 6789"
            focus: false
        }
        OtpField {
            id: a
            anchors.horizontalCenter: parent.horizontalCenter
            Component.onCompleted: {
                const i = a.children[a.children.length - 1];
                i.text = "123";
                i.textEdited();
            }
        }
        OtpField {
            id: b
            anchors.horizontalCenter: parent.horizontalCenter
            rejected: true
            focus: false
            Component.onCompleted: {
                const i = b.children[b.children.length - 1];
                i.text = "۴۵۶۷۸۹";
                i.textEdited();
            }
        }
    }
}
