import QtQuick
import QtQuick.Shapes
import Quelbor.Kit
import Quelbor.Features

// The way in: one view per step of the sign-in flow, animated between steps.
// Back (Escape) in any step but the first starts over.
QPage {
    id: page
    objectName: "signInScreen"

    readonly property var colors: AppPaletteContext.colors
    readonly property var t: SignInForm.texts
    readonly property string stepKey: SignIn.step

    Keys.onEscapePressed: event => {
        event.accepted = page.stepKey !== "phone";
        if (event.accepted)
            SignIn.restartFlow();
    }
    Keys.onBackPressed: event => {
        event.accepted = page.stepKey !== "phone";
        if (event.accepted)
            SignIn.restartFlow();
    }

    component Header: Column {
        property string title: ""
        property string subtitle: ""
        spacing: 8
        bottomPadding: 20
        Item {
            width: parent.width
            height: 168
            Shape {
                anchors.centerIn: parent
                width: 168
                height: 168
                ShapePath {
                    strokeColor: "transparent"
                    fillGradient: RadialGradient {
                        centerX: 84
                        centerY: 84
                        centerRadius: 84
                        focalX: 84
                        focalY: 84
                        GradientStop {
                            position: 0
                            color: AppTheme.alpha(page.colors.brand, 0.16)
                        }
                        GradientStop {
                            position: 0.55
                            color: AppTheme.alpha(page.colors.brand, 0.04)
                        }
                        GradientStop {
                            position: 1
                            color: AppTheme.alpha(page.colors.brand, 0)
                        }
                    }
                    PathAngleArc {
                        centerX: 84
                        centerY: 84
                        radiusX: 84
                        radiusY: 84
                        startAngle: 0
                        sweepAngle: 360
                    }
                }
            }
            BrandMark {
                anchors.centerIn: parent
                size: 78
            }
        }
        QText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textStyle: AppTheme.text.headlineSmall
            text: parent.title
        }
        QText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textStyle: AppTheme.text.bodyMedium.withColor(page.colors.textSecondary).withHeight(1.6)
            text: parent.subtitle
        }
    }

    // A fixed space between a step's parts (entrances size by implicit height).
    component Gap: Item {
        implicitHeight: 12
    }

    // Two slots take turns: the new step enters in one (fade in, slide from
    // 6 % to the right) while the last one leaves the reverse way in the other.
    Item {
        id: stage
        width: parent.width
        height: shown && shown.item ? shown.item.implicitHeight : 0
        Behavior on height  {
            NumberAnimation {
                duration: Motion.of(320)
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.emphasized
            }
        }
        property StepSlot shown: null
        function stepComponent(key) {
            return key === "password" ? passwordStep : key === "code" ? codeStep : key === "profile" ? profileStep : key === "newPassword" ? newPasswordStep : phoneStep;
        }
        function show(key) {
            const next = shown === slotA ? slotB : slotA;
            if (shown)
                shown.leave();
            next.enter(stepComponent(key));
            shown = next;
        }
        Component.onCompleted: show(page.stepKey)
        Connections {
            target: page
            function onStepKeyChanged() {
                stage.show(page.stepKey);
            }
        }
        StepSlot {
            id: slotA
        }
        StepSlot {
            id: slotB
        }
    }

    component StepSlot: Loader {
        id: slot
        width: parent.width
        opacity: 0
        active: false
        enabled: !leaving.running
        transform: Translate {
            id: shift
            x: 0
        }
        function enter(component) {
            leaving.stop();
            sourceComponent = component;
            active = true;
            arriving.restart();
        }
        function leave() {
            arriving.stop();
            leaving.restart();
        }
        ParallelAnimation {
            id: arriving
            NumberAnimation {
                target: slot
                property: "opacity"
                from: 0
                to: 1
                duration: Motion.of(320)
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.easeOutCubic
            }
            NumberAnimation {
                target: shift
                property: "x"
                from: slot.width * 0.06
                to: 0
                duration: Motion.of(320)
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.easeOutCubic
            }
        }
        SequentialAnimation {
            id: leaving
            ParallelAnimation {
                NumberAnimation {
                    target: slot
                    property: "opacity"
                    to: 0
                    duration: Motion.of(320)
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: Motion.easeInCubic
                }
                NumberAnimation {
                    target: shift
                    property: "x"
                    to: slot.width * 0.06
                    duration: Motion.of(320)
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: Motion.easeInCubic
                }
            }
            ScriptAction {
                script: {
                    slot.active = false;
                    slot.sourceComponent = null;
                }
            }
        }
    }

    Component {
        id: phoneStep
        QEntranceColumn {
            id: phoneView
            spacing: 0
            function submit() {
                page.dropFocus();
                SignIn.phoneSubmitted(phoneField.text);
            }
            Header {
                title: page.t.phoneTitle
                subtitle: page.t.phoneSubtitle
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
            Gap {
                implicitHeight: 16
            }
            QButton {
                objectName: "continueButton"
                label: page.t["continue"]
                busy: SignIn.busy
                run: function () {
                    phoneView.submit();
                }
            }
            Gap {
                implicitHeight: 20
            }
            Column {
                spacing: 8
                QGlyph {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "lock"
                    size: 18
                    color: page.colors.textMuted
                }
                QText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textStyle: AppTheme.text.bodySmall.withColor(page.colors.textMuted)
                    text: page.t.terms
                }
            }
        }
    }

    Component {
        id: passwordStep
        QEntranceColumn {
            id: passwordView
            spacing: 0
            function submit() {
                page.dropFocus();
                SignIn.passwordSubmitted(passwordField.text);
            }
            // A refused password gives the keyboard back to the field, so the
            // user types again and Enter sends it.
            readonly property bool refused: !SignIn.busy && SignIn.error !== ""
            onRefusedChanged: if (refused)
                passwordField.focusInput()
            Header {
                title: page.t.passwordTitle
                subtitle: SignInForm.passwordSubtitle(SignIn.phone)
            }
            SignInField {
                id: passwordField
                objectName: "passwordField"
                label: page.t.password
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
            Gap {
                implicitHeight: 16
            }
            QButton {
                objectName: "signInButton"
                label: page.t.signIn
                busy: SignIn.busy
                run: function () {
                    passwordView.submit();
                }
            }
            Gap {
                implicitHeight: 10
            }
            QButton {
                objectName: "useCodeButton"
                variant: "outlined"
                label: page.t.useCode
                run: SignIn.busy ? null : function () {
                    SignIn.oneTimeCodeAsked();
                }
            }
            QButton {
                objectName: "forgotButton"
                variant: "text"
                label: page.t.forgot
                run: SignIn.busy ? null : function () {
                    SignIn.passwordResetAsked();
                }
            }
            QButton {
                objectName: "changePhoneButton"
                variant: "text"
                label: page.t.changePhone
                run: SignIn.busy ? null : function () {
                    SignIn.restartFlow();
                }
            }
        }
    }

    Component {
        id: codeStep
        QEntranceColumn {
            id: codeView
            spacing: 0
            readonly property bool rejected: SignIn.codeRejected
            onRejectedChanged: if (rejected)
                Qt.callLater(otp.reset)
            property ResendCountdown countdown: ResendCountdown {
            }
            Component.onCompleted: countdown.start(SignIn.resendAfter)
            Component.onDestruction: codeView.countdown.stop()
            function resend() {
                otp.reset();
                SignIn.resendAsked();
                codeView.waitForResend.armed = true;
            }
            // After the resend request ends: a fresh field and countdown.
            property Connections waitForResend: Connections {
                property bool armed: false
                target: SignIn
                function onBusyChanged() {
                    if (codeView.waitForResend.armed && !SignIn.busy) {
                        codeView.waitForResend.armed = false;
                        otp.reset();
                        codeView.countdown.start(SignIn.resendAfter);
                    }
                }
            }
            Header {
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
                textStyle: AppTheme.text.bodySmall.withColor(page.colors.textSecondary).tabular()
                text: codeView.countdown.text
            }
            QButton {
                objectName: "resendButton"
                visible: codeView.countdown.canResend
                variant: "text"
                label: page.t.resend
                busy: SignIn.busy
                run: function () {
                    codeView.resend();
                }
            }
            QButton {
                objectName: "usePasswordButton"
                visible: SignIn.purpose !== "registration"
                variant: "text"
                label: page.t.usePassword
                run: SignIn.busy ? null : function () {
                    SignIn.passwordAsked();
                }
            }
            QButton {
                objectName: "changePhoneButton"
                variant: "text"
                label: page.t.changePhone
                run: SignIn.busy ? null : function () {
                    SignIn.restartFlow();
                }
            }
        }
    }

    Component {
        id: profileStep
        QEntranceColumn {
            id: profileView
            spacing: 0
            property bool tried: false
            function submit() {
                tried = true;
                if (first.problem !== "" || last.problem !== "" || pass.problem !== "")
                    return;
                page.dropFocus();
                SignIn.profileSubmitted(first.text, last.text, pass.text, referral.text);
            }
            Header {
                title: page.t.profileTitle
                subtitle: page.t.profileSubtitle
            }
            SignInField {
                id: first
                objectName: "firstNameField"
                label: page.t.firstName
                enabled: !SignIn.busy
                problem: profileView.tried ? SignInForm.firstNameProblem(text) : ""
                onSubmit: last.focusInput()
                Component.onCompleted: focusInput()
            }
            Gap {
            }
            SignInField {
                id: last
                objectName: "lastNameField"
                label: page.t.lastName
                enabled: !SignIn.busy
                problem: profileView.tried ? SignInForm.lastNameProblem(text) : ""
                onSubmit: pass.focusInput()
            }
            Gap {
            }
            SignInField {
                id: pass
                objectName: "newAccountPasswordField"
                label: page.t.password
                help: page.t.passwordHelp
                password: true
                enabled: !SignIn.busy
                problem: profileView.tried ? SignInForm.passwordProblem(text) : ""
                onSubmit: profileView.submit()
            }
            Gap {
            }
            SignInField {
                id: referral
                objectName: "referralField"
                label: page.t.referral
                leftToRight: true
                enabled: !SignIn.busy
            }
            InlineMessage {
                objectName: "signInError"
                message: SignIn.error
            }
            Gap {
                implicitHeight: 16
            }
            QButton {
                objectName: "createAccountButton"
                label: page.t.createAccount
                busy: SignIn.busy
                run: function () {
                    profileView.submit();
                }
            }
        }
    }

    Component {
        id: newPasswordStep
        QEntranceColumn {
            id: newPasswordView
            spacing: 0
            property bool tried: false
            function submit() {
                tried = true;
                if (fresh.problem !== "")
                    return;
                page.dropFocus();
                SignIn.newPasswordSubmitted(fresh.text);
            }
            Header {
                title: page.t.newPasswordTitle
                subtitle: page.t.newPasswordSubtitle
            }
            SignInField {
                id: fresh
                objectName: "newPasswordField"
                label: page.t.newPassword
                help: page.t.passwordHelp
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
            Gap {
                implicitHeight: 16
            }
            QButton {
                objectName: "savePasswordButton"
                label: page.t.savePassword
                busy: SignIn.busy
                run: function () {
                    newPasswordView.submit();
                }
            }
            QButton {
                objectName: "cancelButton"
                variant: "text"
                label: page.t.cancel
                run: SignIn.busy ? null : function () {
                    SignIn.restartFlow();
                }
            }
        }
    }
}
