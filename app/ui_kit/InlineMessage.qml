import QtQuick
import Quelbor.Kit

// A tinted note under a form. Empty `message`: nothing (no height). tone:
// "error", "warning", "info" or "success". It grows in and out over 200 ms.
Item {
    id: root
    property string message: ""
    property string tone: "error"

    readonly property var colors: AppPaletteContext.colors
    readonly property color toneColor: tone === "warning" ? colors.warning : tone === "info" ? colors.info : tone === "success" ? colors.success : colors.danger
    readonly property string toneIcon: tone === "warning" ? "warning" : tone === "info" ? "info" : tone === "success" ? "check" : "error"
    readonly property bool showing: message !== ""
    // The last text, kept while the box shrinks away.
    property string _shown: ""
    onMessageChanged: if (message !== "")
        _shown = message

    width: parent ? parent.width : implicitWidth
    implicitHeight: showing ? box.implicitHeight + 12 : 0
    height: implicitHeight
    clip: true
    Behavior on height  {
        NumberAnimation {
            duration: Motion.of(200)
            easing.type: Easing.BezierSpline
            easing.bezierCurve: Motion.emphasized
        }
    }

    Rectangle {
        id: box
        objectName: "inlineMessageBox"
        y: 12
        width: root.width
        implicitHeight: Math.max(text.implicitHeight, 18) + 24
        height: implicitHeight
        radius: 14
        color: AppTheme.alpha(root.toneColor, 0.10)
        border.width: 1
        border.color: AppTheme.alpha(root.toneColor, 0.30)
        Accessible.role: Accessible.AlertMessage
        Accessible.name: root.message

        QGlyph {
            id: glyph
            x: LayoutMirroring.enabled ? parent.width - 12 - width : 12
            y: 12
            name: root.toneIcon
            size: 18
            color: root.toneColor
        }
        QText {
            id: text
            x: LayoutMirroring.enabled ? 12 : 12 + 18 + 8
            y: 12
            width: parent.width - 24 - 26
            wrapMode: Text.Wrap
            textStyle: AppTheme.text.bodySmall.withColor(AppPaletteContext.colors.text)
            text: root.showing ? root.message : root._shown
        }
    }
}
