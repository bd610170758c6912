import QtQuick
import QtQuick.Templates as T
import Quelbor.Kit

// The kit's one-line text field in a QFieldFrame: the border takes the focus
// colour while the field has the keyboard and the danger colour while
// `invalid`. The text starts at the reading start (right to left in a mirrored
// page; `LayoutMirroring.enabled: false` keeps numbers, codes and addresses
// left to right), and so do `startPadding` and `endPadding`, which trade
// sides right to left. `placeholderText` shows in `hintStyle` while the field
// is empty. Enter emits accepted(); Escape is left to the popup or page
// around it. Digits are the model's business: a model that shows Persian
// digits hands them back through `text`.
//   hintStyle          the placeholder's style (body large, muted)
//   invalid            the danger border (a validator's verdict)
//   framed             false: no box (a field inside a larger frame)
//   fill, cornerRadius, borderWidth, ringColor, ringWidth, ringDuration: the box
T.TextField {
    id: field

    readonly property var colors: AppPaletteContext.colors
    property textStyle hintStyle: AppTheme.text.bodyLarge.withColor(colors.textMuted)
    property bool invalid: false
    property bool framed: true
    property color fill: colors.surfaceRaised
    property real cornerRadius: 14
    property real borderWidth: 1
    property color ringColor: colors.accent
    property real ringWidth: 1.5
    property int ringDuration: 120
    property real startPadding: 14
    property real endPadding: 14
    readonly property bool rtl: LayoutMirroring.enabled

    // The template has no size of its own: the text's height and the padding.
    implicitWidth: Math.max(implicitBackgroundWidth, contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, contentHeight + topPadding + bottomPadding)
    leftPadding: rtl ? endPadding : startPadding
    rightPadding: rtl ? startPadding : endPadding
    horizontalAlignment: TextInput.AlignLeft
    verticalAlignment: TextInput.AlignVCenter
    font: AppTheme.text.bodyLarge.font
    color: colors.text
    selectionColor: AppTheme.alpha(colors.accent, 0.35)
    selectedTextColor: colors.text
    placeholderTextColor: hintStyle.color
    Accessible.role: Accessible.EditableText

    // On the line the text takes, so the hint sits where typing puts the text
    // (on a whole pixel, as a centred anchor puts it).
    QText {
        readonly property real room: field.height - field.topPadding - field.bottomPadding - height
        x: field.leftPadding
        y: Math.floor(field.topPadding + (field.verticalAlignment === TextInput.AlignTop ? 0 : field.verticalAlignment === TextInput.AlignBottom ? room : room / 2))
        width: field.width - field.leftPadding - field.rightPadding
        height: field.contentHeight
        visible: field.text === "" && field.preeditText === "" && text !== ""
        horizontalAlignment: field.horizontalAlignment
        verticalAlignment: field.verticalAlignment
        elide: Text.ElideRight
        textStyle: field.hintStyle
        color: field.placeholderTextColor
        text: field.placeholderText
    }

    background: QFieldFrame {
        visible: field.framed
        focused: field.activeFocus
        invalid: field.invalid
        radius: field.cornerRadius
        fill: field.fill
        borderWidth: field.borderWidth
        ringColor: field.ringColor
        ringWidth: field.ringWidth
        ringDuration: field.ringDuration
    }
}
