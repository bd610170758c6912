import QtQuick
import Quelbor.Kit

// A number that counts from what it shows to its new `value` (ease-out cubic),
// in Persian digits. `format` (optional) turns the integer into text.
QText {
    id: root

    property real value: 0
    property int duration: 520
    property var format: null
    // The animated number; its nearest integer (halves away from zero) is shown.
    property real shown: 0
    property bool _started: false
    property real _from: 0
    property real _to: 0

    text: Kit.countUpText(shown, format)
    // Digits of one width, so the number does not jitter while it counts.
    font: textStyle.tabular().font

    onValueChanged: {
        if (!_started)
            return;
        _from = shown;
        _to = value;
        tween.duration = Motion.of(duration);
        tween.restart();
    }
    Component.onCompleted: {
        shown = value;
        _started = true;
    }

    // On the window's step clock (app/ui_kit/step_clock.h), a step a tick.
    StepTween {
        id: tween
        bezier: Motion.easeOutCubic
        onValueChanged: root.shown = root._from + (root._to - root._from) * value
    }
}
