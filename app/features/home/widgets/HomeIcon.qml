import QtQuick
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// A glyph of the home screen by name, from whichever set draws it.
Item {
    id: root
    property string name: ""
    property color color: AppPaletteContext.colors.text
    property real size: 20

    readonly property bool billing: name === "clock" || name === "receipt"
    readonly property bool kit: ["bell", "power", "shield", "priority", "person", "bolt", "devices"].indexOf(name) >= 0

    implicitWidth: size
    implicitHeight: size

    BillingGlyph {
        visible: root.billing
        anchors.fill: parent
        name: root.billing ? root.name : ""
        size: root.size
        color: root.color
    }
    QGlyph {
        visible: root.kit
        anchors.fill: parent
        name: root.kit ? root.name : ""
        size: root.size
        color: root.color
    }
    AccountIcon {
        visible: !root.billing && !root.kit
        anchors.fill: parent
        name: root.billing || root.kit ? "" : root.name
        size: root.size
        color: root.color
    }
}
