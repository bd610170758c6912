import QtQuick
import Quelbor.Kit

// The Iranian mobile-number field: always left to right, Western digits grouped
// 4-3-4 as the user types (Persian and Arabic-Indic digits are accepted), at
// most 11 digits. Its `text` is the grouped number; Enter emits submit().
QTextField {
    id: root

    signal submit
    signal changed(string text)

    readonly property textStyle fieldStyle: AppTheme.text.headlineSmall.withLetterSpacing(2)

    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    implicitWidth: Math.max(implicitBackgroundWidth, 240)
    implicitHeight: Math.max(contentHeight + topPadding + bottomPadding, 56)
    width: parent ? parent.width : implicitWidth
    startPadding: 12
    endPadding: 12
    topPadding: 16
    bottomPadding: 16
    cornerRadius: 16
    horizontalAlignment: TextInput.AlignHCenter
    font: fieldStyle.font
    color: fieldStyle.color
    placeholderText: "0912 345 6789"
    hintStyle: fieldStyle.withColor(AppTheme.alpha(colors.textMuted, 0.55))
    inputMethodHints: Qt.ImhDialableCharactersOnly | Qt.ImhNoPredictiveText
    Accessible.name: KitTexts.mobileNumber

    onTextEdited: {
        const r = MobileInputFormatter.format(text, cursorPosition);
        if (r.text !== text)
            text = r.text;
        cursorPosition = r.cursor;
        root.changed(text);
    }
    onAccepted: root.submit()
    Component.onCompleted: forceActiveFocus()
}
