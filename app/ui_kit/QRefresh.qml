import QtQuick
import Quelbor.Kit

// Binds F5 and Ctrl+R (also on key repeat) to `refresh` (a function that may
// return a promise). run() starts a refresh unless one runs: the keys, the
// app-bar QRefreshAction { busy: r.busy; run: r.run } and pull-to-refresh
// share this one guard.
FocusScope {
    id: root

    default property alias content: holder.data
    property var refresh: null
    readonly property bool busy: guard.busy

    function run() {
        return guard.run(root.refresh);
    }

    RefreshGuard {
        id: guard
    }

    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        autoRepeat: true
        enabled: root.visible && root.enabled
        context: Qt.WindowShortcut
        onActivated: root.run()
    }

    FocusScope {
        id: holder
        anchors.fill: parent
        focus: true
    }
    Component.onCompleted: forceActiveFocus()
}
