import QtQuick
import Quelbor.Kit
import Quelbor.Features

// A reset's new password after its code; its rule's problem shows once the
// user has tried to send.
QEntranceColumn {
    id: newPasswordView
    required property QPage screen
    readonly property signInTexts texts: SignInForm.texts
    spacing: 0
    property bool tried: false
    function submit() {
        tried = true;
        if (fresh.problem !== "")
            return;
        newPasswordView.screen.dropFocus();
        SignIn.newPasswordSubmitted(fresh.text);
    }
    SignInHeader {
        title: newPasswordView.texts.newPasswordTitle
        subtitle: newPasswordView.texts.newPasswordSubtitle
    }
    SignInField {
        id: fresh
        objectName: "newPasswordField"
        label: newPasswordView.texts.newPassword
        help: newPasswordView.texts.passwordHelp
        password: true
        enabled: !SignIn.busy
        problem: newPasswordView.tried ? SignInForm.passwordProblem(text) : ""
        onSubmit: newPasswordView.submit()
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
        objectName: "savePasswordButton"
        label: newPasswordView.texts.savePassword
        busy: SignIn.busy
        run: function () {
            newPasswordView.submit();
        }
    }
    QButton {
        objectName: "cancelButton"
        variant: "text"
        label: newPasswordView.texts.cancel
        run: SignIn.busy ? null : function () {
            SignIn.restartFlow();
        }
    }
}
