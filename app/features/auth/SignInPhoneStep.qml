import QtQuick
import Quelbor.Kit
import Quelbor.Features

// The first step: the mobile number, whether or not it has an account yet.
QEntranceColumn {
    id: phoneView
    required property QPage screen
    readonly property signInTexts texts: SignInForm.texts
    readonly property var colors: AppPaletteContext.colors
    spacing: 0
    function submit() {
        phoneView.screen.dropFocus();
        SignIn.phoneSubmitted(phoneField.text);
    }
    SignInHeader {
        title: phoneView.texts.phoneTitle
        subtitle: phoneView.texts.phoneSubtitle
    }
    MobileField {
        id: phoneField
        objectName: "phoneField"
        enabled: !SignIn.busy
        text: SignInForm.groupedPhone(SignIn.phone)
        onSubmit: phoneView.submit()
        onChanged: if (SignIn.error !== "")
            SignIn.edited()
    }
    InlineMessage {
        objectName: "signInError"
        message: SignIn.error
    }
    InlineMessage {
        objectName: "signedOutReason"
        tone: "warning"
        message: SignIn.signedOutReason
    }
    Item {
        implicitHeight: 16
    }
    QButton {
        objectName: "continueButton"
        label: phoneView.texts.continueText
        busy: SignIn.busy
        run: function () {
            phoneView.submit();
        }
    }
    Item {
        implicitHeight: 20
    }
    Column {
        spacing: 8
        QGlyph {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "lock"
            size: 18
            color: phoneView.colors.textMuted
        }
        QText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textStyle: AppTheme.text.bodySmall.withColor(phoneView.colors.textMuted)
            text: phoneView.texts.terms
        }
    }
}
