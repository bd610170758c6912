import QtQuick
import Quelbor.Kit

// Fades its child in while it rises from `offset` (a fraction of its height),
// 320 ms, after index × 55 ms. Under stillness the child is shown at once.
Item {
    id: root

    default property Item child: null
    property int index: 0
    property real offset: 0.06
    // When off the child is simply shown (a list page without entrances).
    property bool animate: true
    property real progress: 0
    property bool _decided: false

    implicitWidth: child ? child.implicitWidth : 0
    implicitHeight: child ? child.implicitHeight : 0
    height: implicitHeight

    Item {
        id: holder
        width: root.width
        height: root.height
        opacity: root.progress
        transform: Translate { y: root.offset * holder.height * (1 - root.progress) }
    }

    onChildChanged: {
        if (!child) return
        child.parent = holder
        child.width = Qt.binding(() => holder.width)
    }

    NumberAnimation {
        id: anim
        target: root
        property: "progress"
        from: 0
        to: 1
        duration: Motion.of(320)
        easing.type: Easing.BezierSpline
        easing.bezierCurve: Motion.easeOutCubic
    }
    Timer {
        id: delay
        interval: root.index * 55
        onTriggered: anim.start()
    }

    // Decided once, when the entrance first joins the tree.
    Component.onCompleted: {
        if (_decided) return
        _decided = true
        if (!animate || Motion.stillness) progress = 1
        else if (index <= 0) anim.start()
        else delay.start()
    }
}
