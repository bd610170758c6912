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

    text: Kit.countUpText(shown, format)

    onValueChanged: {
        if (!_started)
            return;
        anim.stop();
        anim.from = shown;
        anim.to = value;
        anim.duration = Motion.of(duration);
        anim.start();
    }
    Component.onCompleted: {
        shown = value;
        _started = true;
    }

    NumberAnimation {
        id: anim
        target: root
        property: "shown"
        easing.type: Easing.BezierSpline
        easing.bezierCurve: Motion.easeOutCubic
    }
}
