import QtQuick

// A line glyph of the frame on a 24-unit grid: window buttons, the pane's
// destinations and the palette's rows. Repaints only when an input changes.
//   name, color, size
Canvas {
    id: root

    property string name: ""
    property color color: "white"
    property real size: 20

    implicitWidth: size
    implicitHeight: size
    renderStrategy: Canvas.Cooperative
    onNameChanged: requestPaint()
    onColorChanged: requestPaint()
    onSizeChanged: requestPaint()
    onWidthChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const k = width / 24
        ctx.scale(k, k)
        ctx.strokeStyle = root.color
        ctx.fillStyle = root.color
        ctx.lineWidth = 1.8
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        ctx.beginPath()
        switch (root.name) {
        case "remove": ctx.moveTo(5, 12); ctx.lineTo(19, 12); break
        case "crop_square": ctx.roundedRect(5, 5, 14, 14, 2, 2); break
        case "filter_none": ctx.roundedRect(4, 8, 12, 12, 2, 2); ctx.moveTo(8, 5); ctx.lineTo(19, 5); ctx.lineTo(19, 16); break
        case "close": ctx.moveTo(6, 6); ctx.lineTo(18, 18); ctx.moveTo(18, 6); ctx.lineTo(6, 18); break
        case "menu": ctx.moveTo(4, 7); ctx.lineTo(20, 7); ctx.moveTo(4, 12); ctx.lineTo(20, 12); ctx.moveTo(4, 17); ctx.lineTo(20, 17); break
        case "space_dashboard": ctx.roundedRect(4, 4, 7, 16, 2, 2); ctx.roundedRect(13, 4, 7, 7, 2, 2); ctx.roundedRect(13, 13, 7, 7, 2, 2); break
        case "bolt": ctx.moveTo(13, 3); ctx.lineTo(6, 13); ctx.lineTo(11, 13); ctx.lineTo(10, 21); ctx.lineTo(18, 10); ctx.lineTo(13, 10); ctx.closePath(); break
        case "apps": for (let i = 0; i < 3; ++i) for (let j = 0; j < 3; ++j) { ctx.moveTo(6 + 6 * i + 1.2, 6 + 6 * j); ctx.arc(6 + 6 * i, 6 + 6 * j, 1.2, 0, 2 * Math.PI) } break
        case "workspace_premium": ctx.arc(12, 10, 6, 0, 2 * Math.PI); ctx.moveTo(8, 15); ctx.lineTo(7, 21); ctx.lineTo(12, 19); ctx.lineTo(17, 21); ctx.lineTo(16, 15); break
        case "person": ctx.arc(12, 8, 4, 0, 2 * Math.PI); ctx.moveTo(4.5, 20); ctx.bezierCurveTo(5, 14, 19, 14, 19.5, 20); break
        case "support_agent": ctx.arc(12, 12, 7, Math.PI, 2 * Math.PI); ctx.moveTo(5, 12); ctx.lineTo(5, 16); ctx.moveTo(19, 12); ctx.lineTo(19, 16); ctx.lineTo(13, 19); break
        case "settings": ctx.arc(12, 12, 3, 0, 2 * Math.PI); ctx.moveTo(19.5, 12); ctx.arc(12, 12, 7.5, 0, 2 * Math.PI); break
        case "search": ctx.arc(10.5, 10.5, 6, 0, 2 * Math.PI); ctx.moveTo(15, 15); ctx.lineTo(20, 20); break
        case "power_settings_new": ctx.moveTo(12, 3.5); ctx.lineTo(12, 11); ctx.moveTo(7.5, 6.5); ctx.arc(12, 13, 7.5, Math.PI * 1.25, Math.PI * 1.75, true); break
        case "keyboard_return": ctx.moveTo(19, 6); ctx.lineTo(19, 13); ctx.lineTo(6, 13); ctx.moveTo(10, 9); ctx.lineTo(6, 13); ctx.lineTo(10, 17); break
        case "arrow_up": ctx.moveTo(12, 19); ctx.lineTo(12, 5); ctx.moveTo(6, 11); ctx.lineTo(12, 5); ctx.lineTo(18, 11); break
        case "arrow_down": ctx.moveTo(12, 5); ctx.lineTo(12, 19); ctx.moveTo(6, 13); ctx.lineTo(12, 19); ctx.lineTo(18, 13); break
        default: ctx.roundedRect(6, 6, 12, 12, 3, 3); break
        }
        ctx.stroke()
    }
}
