import QtQuick
import Quelbor.Kit
import Quelbor.Features

// The way in: one view per step of the sign-in flow (SignIn*Step.qml beside
// this file), animated between steps. Back (Escape) in any step but the first
// starts over.
QPage {
    id: page
    objectName: "signInScreen"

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

    // Windows still points at this computer's forwarder (its restore declined
    // before the sign-out): why, and the one press that puts its DNS back.
    Column {
        width: parent.width
        visible: Engine.heldNotice !== ""
        spacing: 12
        bottomPadding: 12
        InlineMessage {
            objectName: "heldNotice"
            tone: "warning"
            message: Engine.heldNotice
        }
        QButton {
            objectName: "restoreDnsButton"
            variant: "outlined"
            label: Engine.restoreLabel
            run: function () {
                Engine.restoreDns();
            }
        }
    }

    // Two slots take turns: the new step enters in one (fade in, slide from
    // 6 % to the right) while the last one leaves the reverse way in the other.
    Item {
        id: stage
        width: parent.width
        height: shown && shown.item ? shown.item.implicitHeight : 0 // qmllint disable type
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
                    slot.active = false; // qmllint disable type
                    slot.sourceComponent = null;
                }
            }
        }
    }

    Component {
        // qmllint disable unqualified
        id: phoneStep
        SignInPhoneStep {
            screen: page
        }
        // qmllint enable unqualified
    }
    Component {
        // qmllint disable unqualified
        id: passwordStep
        SignInPasswordStep {
            screen: page
        }
        // qmllint enable unqualified
    }
    Component {
        id: codeStep
        SignInCodeStep {
        }
    }
    Component {
        // qmllint disable unqualified
        id: profileStep
        SignInProfileStep {
            screen: page
        }
        // qmllint enable unqualified
    }
    Component {
        // qmllint disable unqualified
        id: newPasswordStep
        SignInNewPasswordStep {
            screen: page
        }
        // qmllint enable unqualified
    }
}
