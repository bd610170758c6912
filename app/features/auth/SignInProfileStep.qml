import QtQuick
import Quelbor.Kit
import Quelbor.Features

// A new number's account after its code: names, password and a referral code.
// The rules' problems show once the user has tried to send.
QEntranceColumn {
    id: profileView
    required property QPage screen
    readonly property signInTexts texts: SignInForm.texts
    spacing: 0
    property bool tried: false
    function submit() {
        tried = true;
        if (first.problem !== "" || last.problem !== "" || pass.problem !== "")
            return;
        profileView.screen.dropFocus();
        SignIn.profileSubmitted(first.text, last.text, pass.text, referral.text);
    }
    SignInHeader {
        title: profileView.texts.profileTitle
        subtitle: profileView.texts.profileSubtitle
    }
    SignInField {
        id: first
        objectName: "firstNameField"
        label: profileView.texts.firstName
        enabled: !SignIn.busy
        problem: profileView.tried ? SignInForm.firstNameProblem(text) : ""
        onSubmit: last.focusInput()
        Component.onCompleted: focusInput()
    }
    Item {
        implicitHeight: 12
    }
    SignInField {
        id: last
        objectName: "lastNameField"
        label: profileView.texts.lastName
        enabled: !SignIn.busy
        problem: profileView.tried ? SignInForm.lastNameProblem(text) : ""
        onSubmit: pass.focusInput()
    }
    Item {
        implicitHeight: 12
    }
    SignInField {
        id: pass
        objectName: "newAccountPasswordField"
        label: profileView.texts.password
        help: profileView.texts.passwordHelp
        password: true
        enabled: !SignIn.busy
        problem: profileView.tried ? SignInForm.passwordProblem(text) : ""
        onSubmit: profileView.submit()
    }
    Item {
        implicitHeight: 12
    }
    SignInField {
        id: referral
        objectName: "referralField"
        label: profileView.texts.referral
        leftToRight: true
        enabled: !SignIn.busy
    }
    InlineMessage {
        objectName: "signInError"
        message: SignIn.error
    }
    Item {
        implicitHeight: 16
    }
    QButton {
        objectName: "createAccountButton"
        label: profileView.texts.createAccount
        busy: SignIn.busy
        run: function () {
            profileView.submit();
        }
    }
}
