import QtQuick
import Quelbor.Kit

// The one-time-code field: `length` digit boxes over one hidden text input, so
// typing, pasting and autofill all work. Emits changed(code) on every change
// and completed(code) at full length (after a light haptic and dropping the
// focus). When `rejected` turns on the boxes shake once and turn red.
// reset() empties it and focuses it again.
FocusScope {
    id: root

    property int length: 6
    property bool rejected: false
    signal changed(string code)
    signal completed(string code)

    readonly property string code: otp.code
    readonly property var colors: AppPaletteContext.colors
    property real shakeProgress: 0
    property bool _fixing: false

    function reset() {
        _fixing = true;
        input.text = "";
        _fixing = false;
        otp.reset();
    }

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Accessible.role: Accessible.EditableText
    Accessible.name: otp.accessibleName
    Accessible.description: otp.accessibleValue

    OtpFieldState {
        id: otp
        length: root.length
        rejected: root.rejected
        onChanged: code => root.changed(code)
        onCompleted: code => root.completed(code)
        onReleaseFocus: input.focus = false
        onShake: shake.restart()
        onFocusRequested: input.forceActiveFocus()
    }

    NumberAnimation {
        id: shake
        target: root
        property: "shakeProgress"
        from: 0
        to: 1
        duration: Motion.of(400)
        onStopped: root.shakeProgress = 0
    }

    Row {
        id: row
        objectName: "otpBoxes"
        anchors.horizontalCenter: parent.horizontalCenter
        // The first digit is the leftmost box, also in right-to-left layouts.
        LayoutMirroring.enabled: false
        spacing: 8
        transform: Translate {
            x: otp.shakeOffset(root.shakeProgress)
        }

        Repeater {
            model: root.length
            Rectangle {
                // qmllint disable unqualified
                readonly property bool active: input.activeFocus && model.index === otp.code.length
                width: 48
                height: 58
                radius: 14
                color: root.colors.surfaceRaised
                border.width: root.rejected || active ? 1.6 : 1
                border.color: root.rejected ? root.colors.danger : active ? root.colors.accent : root.colors.border
                Behavior on border.color  {
                    ColorAnimation {
                        duration: Motion.of(120)
                        easing.type: Easing.BezierSpline
                        easing.bezierCurve: Motion.easeOutCubic
                    }
                }
                QText {
                    anchors.centerIn: parent
                    textStyle: AppTheme.text.displaySmall.withHeight(1.0).withColor(root.rejected ? root.colors.danger : root.colors.text)
                    text: Kit.persianDigits(otp.code.charAt(model.index))
                }
                // qmllint enable unqualified
            }
        }
    }

    TextInput {
        id: input
        objectName: "otpInput"
        anchors.fill: parent
        opacity: 0
        focus: true
        color: "transparent"
        cursorVisible: false
        // No maximumLength: a pasted "123 456" must reach the rules whole, which
        // keep its digits; the text is put back to the code after each edit.
        inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        enabled: root.enabled
        onTextEdited: {
            if (root._fixing)
                return;
            const code = otp.accept(text);
            if (code !== text) {
                root._fixing = true;
                text = code;
                cursorPosition = code.length;
                root._fixing = false;
            }
        }
    }
    Component.onCompleted: input.forceActiveFocus()
}
