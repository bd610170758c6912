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
    // Whether the child itself is shown. Its `visible` also falls while this
    // entrance is hidden, so it is only read while the holder is shown; a
    // hidden child takes no space (a column then skips it and its spacing).
    property bool _childShown: true

    implicitWidth: child && _childShown ? child.implicitWidth : 0
    implicitHeight: child && _childShown ? child.implicitHeight : 0
    height: implicitHeight

    function _track() {
        if (child && holder.visible)
            _childShown = child.visible;
    }

    Item {
        id: holder
        width: root.width
        height: root.height
        opacity: root.progress
        transform: Translate {
            y: root.offset * holder.height * (1 - root.progress)
        }
        onVisibleChanged: root._track()
    }
    Connections {
        target: root.child
        function onVisibleChanged() {
            root._track();
        }
    }

    onChildChanged: {
        if (!child)
            return;
        child.parent = holder;
        child.width = Qt.binding(() => holder.width);
        _track();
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
        if (_decided)
            return;
        _decided = true;
        if (!animate || Motion.stillness)
            progress = 1;
        else if (index <= 0)
            anim.start();
        else
            delay.start();
    }
}
