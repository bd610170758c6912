import QtQuick
import Quelbor.Kit
import Quelbor.Desk

// A status pill: tinted 12% with a 28% hairline, led by `icon` or else by a
// PulseDot; the label is shown in Persian digits.
//   label, color (the pages always give one), pulse (the dot pulses), icon (optional glyph name),
//   leading (optional Component drawn instead of the kit glyph; it gets `size` and `color` set)
Item {
    id: root

    property string label: ""
    property color color: AppPaletteContext.colors.accent
    property bool pulse: false
    property string icon: ""
    property Component leading: null

    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 8

    Rectangle {
        anchors.fill: parent
        radius: Math.min(99, height / 2)
        color: AppTheme.alpha(root.color, 0.12)
        border.width: 1
        border.color: AppTheme.alpha(root.color, 0.28)
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Loader {
            active: root.leading !== null
            sourceComponent: root.leading
            anchors.verticalCenter: parent.verticalCenter
            onLoaded: {
                item.size = 14;
                item.color = Qt.binding(() => root.color);
            }
        }
        QGlyph {
            visible: root.icon !== "" && root.leading === null
            name: root.icon
            size: 14
            width: 14
            height: 14
            color: root.color
            anchors.verticalCenter: parent.verticalCenter
        }
        PulseDot {
            objectName: "dot"
            visible: root.icon === "" && root.leading === null
            color: root.color
            size: 7
            pulse: root.pulse
            anchors.verticalCenter: parent.verticalCenter
        }
        QText {
            objectName: "label"
            text: Kit.persianDigits(root.label)
            textStyle: AppTheme.text.labelMedium.withSize(12).withWeight(700).withHeight(1.2).withColor(root.color)
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
