import QtQuick
import Quelbor.Kit
import Quelbor.Desk

// The refresh button of a desktop page: a tap runs `refresh` (a function; when
// it returns a promise or task, the button waits for it) and ignores further
// taps until it ends; meanwhile the icon spins, then finishes its turn in 300 ms.
// A failure ends it the same way and is thrown on.
//   refresh (function), busy (read)
Item {
    id: root

    property var refresh: null
    readonly property bool busy: _busy
    property bool _busy: false
    property bool _gone: false
    readonly property var colors: AppPaletteContext.colors

    implicitWidth: 36
    implicitHeight: 34
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: KitTexts.refresh
    Accessible.onPressAction: root.run()
    Keys.onPressed: event => {
        if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter && event.key !== Qt.Key_Space)
            return;
        event.accepted = true;
        if (!event.isAutoRepeat)
            root.run();
    }
    Component.onDestruction: _gone = true
    // Unseen, the spin stands where it is.
    Seen.onSeenChanged: if (spin.running)
        spin.paused = !Seen.seen

    function run() {
        if (_busy)
            return;
        _busy = true;
        settle.stop();
        if (!Motion.stillness) {
            spin.start();
            spin.paused = !Seen.seen;
        }
        let result;
        try {
            result = typeof refresh === "function" ? refresh() : undefined; // qmllint disable type
        } catch (e) {
            _finish();
            throw e;
        }
        // A promise of the page's script takes both handlers; an operation of
        // C++ (a QmlTask) takes one.
        if (result instanceof Promise)
            result.then(() => _finish(), e => {
                    _finish();
                    throw e;
                });
        else if (result && typeof result.then === "function")
            result.then(() => _finish());
        else
            _finish();
    }
    function _finish() {
        if (_gone)
            return;
        spin.paused = false;
        spin.stop();
        if (glyph.rotation !== 0) {
            settle.from = glyph.rotation;
            settle.start();
        }
        _busy = false;
    }

    Hover {
        id: hover
        anchors.fill: parent
        cursor: Qt.PointingHandCursor
        tap: () => root.run()

        Rectangle {
            anchors.fill: parent
            radius: 8
            border.width: 1
            border.color: root.colors.border
            color: hover.hovered ? DeskTheme.look.fillHover : DeskTheme.look.fill
            Behavior on color  {
                ColorAnimation {
                    duration: Motion.of(140)
                }
            }
            QFocusRing {
                shown: root.activeFocus
            }
            QGlyph {
                id: glyph
                objectName: "refreshIcon"
                anchors.centerIn: parent
                name: "refresh"
                size: 18
                width: 18
                height: 18
                color: root.colors.textSecondary
            }
        }
    }

    NumberAnimation {
        id: spin
        target: glyph
        property: "rotation"
        from: 0
        to: 360
        duration: 900
        loops: Animation.Infinite
    }
    NumberAnimation {
        id: settle
        target: glyph
        property: "rotation"
        to: 360
        duration: Motion.of(300)
        onFinished: glyph.rotation = 0
    }
    Connections {
        target: Motion
        function onStillnessChanged() {
            if (Motion.stillness) {
                spin.stop();
                settle.stop();
                glyph.rotation = 0;
            }
        }
    }

    DeskToolTip {
        text: KitTexts.refresh
        visible: hover.hovered
    }
}
