import QtQuick
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// A glyph of the desktop pages by name, from whichever set draws it: the kit's,
// the frame's, the billing screens' or the account screens'.
//   name, color, size
Item {
    id: root
    property string name: ""
    property color color: AppPaletteContext.colors.text
    property real size: 20

    readonly property string set: {
        if (["error", "warning", "info", "check", "check-filled", "cloud-off", "refresh", "chevron-right",
             "chevron-left", "inbox", "close", "search", "lock", "eye", "eye-off", "shield", "bolt", "devices",
             "sparkle", "power", "logout", "arrow-back", "key", "wifi", "phone", "bell", "tune"].indexOf(name) >= 0)
            return "kit"
        if (["settings", "person", "apps"].indexOf(name) >= 0)
            return "frame"
        if (["wallet", "receipt", "plus", "gift", "hourglass", "clock", "card", "coin", "calendar", "network",
             "check-circle", "cross-circle", "add-card"].indexOf(name) >= 0)
            return "billing"
        return "account"
    }
    implicitWidth: size
    implicitHeight: size

    QGlyph {
        visible: root.set === "kit"
        anchors.fill: parent
        name: visible ? root.name : ""
        size: root.size
        color: root.color
    }
    DeskGlyph {
        visible: root.set === "frame"
        anchors.fill: parent
        name: visible ? root.name : ""
        size: root.size
        color: root.color
    }
    BillingGlyph {
        visible: root.set === "billing"
        anchors.fill: parent
        name: visible ? root.name : ""
        size: root.size
        color: root.color
    }
    AccountGlyph {
        visible: root.set === "account"
        anchors.fill: parent
        name: visible ? root.name : ""
        size: root.size
        color: root.color
    }
}
