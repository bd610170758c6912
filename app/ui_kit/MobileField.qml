import QtQuick
import QtQuick.Templates as T
import Quelbor.Kit

// The Iranian mobile-number field: always left to right, Western digits grouped
// 4-3-4 as the user types (Persian and Arabic-Indic digits are accepted), at
// most 11 digits. Its `text` is the grouped number; Enter emits submit().
T.TextField {
    id: root

    signal submit
    signal changed(string text)

    readonly property var colors: AppPaletteContext.colors
    readonly property textStyle fieldStyle: AppTheme.text.headlineSmall.withLetterSpacing(2)

    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    implicitWidth: Math.max(implicitBackgroundWidth, 240)
    implicitHeight: Math.max(contentHeight + topPadding + bottomPadding, 56)
    width: parent ? parent.width : implicitWidth
    leftPadding: 12
    rightPadding: 12
    topPadding: 16
    bottomPadding: 16
    horizontalAlignment: TextInput.AlignHCenter
    verticalAlignment: TextInput.AlignVCenter
    font: fieldStyle.font
    color: fieldStyle.color
    selectionColor: AppTheme.alpha(colors.accent, 0.35)
    selectedTextColor: colors.text
    placeholderText: "0912 345 6789"
    placeholderTextColor: AppTheme.alpha(colors.textMuted, 0.55)
    inputMethodHints: Qt.ImhDialableCharactersOnly | Qt.ImhNoPredictiveText
    Accessible.role: Accessible.EditableText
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

    background: Rectangle {
        radius: 16
        color: root.colors.surfaceRaised
        border.width: root.activeFocus ? 1.5 : 1
        border.color: root.activeFocus ? root.colors.accent : root.colors.border
        Behavior on border.color  {
            ColorAnimation {
                duration: Motion.of(120)
            }
        }

        Text {
            anchors.fill: parent
            anchors.leftMargin: root.leftPadding
            anchors.rightMargin: root.rightPadding
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            visible: root.text === "" && root.preeditText === ""
            text: root.placeholderText
            font: root.font
            color: root.placeholderTextColor
            textFormat: Text.PlainText
        }
    }
}
