import QtQuick
import Quelbor.Kit
import Quelbor.Features

// The one-time code of a sign-in, a registration or a reset, with its resend
// countdown.
QEntranceColumn {
    id: codeView
    readonly property signInTexts texts: SignInForm.texts
    readonly property var colors: AppPaletteContext.colors
    spacing: 0
    readonly property bool rejected: SignIn.codeRejected
    onRejectedChanged: if (rejected)
        Qt.callLater(otp.reset) // qmllint disable type
    property ResendCountdown countdown: ResendCountdown {
    }
    Component.onCompleted: countdown.start(SignIn.resendAfter)
    Component.onDestruction: codeView.countdown.stop()
    function resend() {
        otp.reset();
        SignIn.resendAsked();
        resendWait.armed = true;
    }
    // After the resend request ends: a fresh field and countdown.
    property Connections waitForResend: Connections {
        id: resendWait
        property bool armed: false
        target: SignIn
        function onBusyChanged() {
            if (resendWait.armed && !SignIn.busy) {
                resendWait.armed = false;
                otp.reset();
                codeView.countdown.start(SignIn.resendAfter);
            }
        }
    }
    SignInHeader {
        title: SignInForm.codeTitle(SignIn.purpose)
        subtitle: SignInForm.codeSubtitle(SignIn.phone)
    }
    OtpField {
        id: otp
        objectName: "otpField"
        enabled: !SignIn.busy
        rejected: SignIn.codeRejected
        onChanged: SignIn.edited()
        onCompleted: code => SignIn.codeSubmitted(code)
    }
    InlineMessage {
        objectName: "signInError"
        message: SignIn.error
    }
    Item {
        implicitHeight: 36
        QSpinner {
            anchors.centerIn: parent
            width: 20
            height: 20
            strokeWidth: 2.2
            visible: SignIn.busy
        }
    }
    QText {
        objectName: "resendCountdown"
        visible: !codeView.countdown.canResend
        horizontalAlignment: Text.AlignHCenter
        textStyle: AppTheme.text.bodySmall.withColor(codeView.colors.textSecondary).tabular()
        text: codeView.countdown.text
    }
    QButton {
        objectName: "resendButton"
        visible: codeView.countdown.canResend
        variant: "text"
        label: codeView.texts.resend
        busy: SignIn.busy
        run: function () {
            codeView.resend();
        }
    }
    QButton {
        objectName: "usePasswordButton"
        visible: SignIn.purpose !== "registration"
        variant: "text"
        label: codeView.texts.usePassword
        run: SignIn.busy ? null : function () {
            SignIn.passwordAsked();
        }
    }
    QButton {
        objectName: "changePhoneButton"
        variant: "text"
        label: codeView.texts.changePhone
        run: SignIn.busy ? null : function () {
            SignIn.restartFlow();
        }
    }
}
