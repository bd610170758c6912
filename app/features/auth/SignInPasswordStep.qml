import QtQuick
import Quelbor.Kit
import Quelbor.Features

// A registered number's password, or the ways around it: a one-time code, a
// reset, another number.
QEntranceColumn {
    id: passwordView
    required property QPage screen
    readonly property signInTexts texts: SignInForm.texts
    spacing: 0
    function submit() {
        passwordView.screen.dropFocus();
        SignIn.passwordSubmitted(passwordField.text);
    }
    // A refused password gives the keyboard back to the field, so the
    // user types again and Enter sends it.
    readonly property bool refused: !SignIn.busy && SignIn.error !== ""
    onRefusedChanged: if (refused)
        passwordField.focusInput()
    SignInHeader {
        title: passwordView.texts.passwordTitle
        subtitle: SignInForm.passwordSubtitle(SignIn.phone)
    }
    SignInField {
        id: passwordField
        objectName: "passwordField"
        label: passwordView.texts.password
        password: true
        enabled: !SignIn.busy
        onSubmit: passwordView.submit()
        onEdited: if (SignIn.error !== "")
            SignIn.edited()
        Component.onCompleted: focusInput()
    }
    InlineMessage {
        objectName: "signInError"
        message: SignIn.error
    }
    Item {
        implicitHeight: 16
    }
    QButton {
        objectName: "signInButton"
        label: passwordView.texts.signIn
        busy: SignIn.busy
        run: function () {
            passwordView.submit();
        }
    }
    Item {
        implicitHeight: 10
    }
    QButton {
        objectName: "useCodeButton"
        variant: "outlined"
        label: passwordView.texts.useCode
        run: SignIn.busy ? null : function () {
            SignIn.oneTimeCodeAsked();
        }
    }
    QButton {
        objectName: "forgotButton"
        variant: "text"
        label: passwordView.texts.forgot
        run: SignIn.busy ? null : function () {
            SignIn.passwordResetAsked();
        }
    }
    QButton {
        objectName: "changePhoneButton"
        variant: "text"
        label: passwordView.texts.changePhone
        run: SignIn.busy ? null : function () {
            SignIn.restartFlow();
        }
    }
}
