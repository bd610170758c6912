import QtQuick
import QtQuick.Templates as T
import Quelbor.Kit

// The app-bar refresh button: the refresh icon, or a spinner while busy (then
// it has no action).
T.Button {
    id: root
    property bool busy: false
    property var run: null
    readonly property bool desktop: Qt.platform.os === "windows" || Qt.platform.os === "linux" || Qt.platform.os === "osx"
    readonly property string tooltip: desktop ? KitTexts.refreshKey : KitTexts.refresh

    implicitWidth: 40
    implicitHeight: 40
    enabled: !busy && typeof run === "function"
    focusPolicy: Qt.TabFocus
    Accessible.name: tooltip
    onClicked: if (enabled)
        run() // qmllint disable type

    background: Rectangle {
        radius: 20
        color: root.hovered && root.enabled ? AppTheme.alpha(AppPaletteContext.colors.text, 0.06) : "transparent"
        QFocusRing {
            shown: root.activeFocus
            radius: 22
        }
    }
    contentItem: Item {
        QGlyph {
            anchors.centerIn: parent
            name: "refresh"
            size: 22
            color: AppPaletteContext.colors.text
            opacity: root.busy ? 0 : 1
            visible: opacity > 0
            Behavior on opacity  {
                NumberAnimation {
                    duration: Motion.of(200)
                }
            }
        }
        QSpinner {
            anchors.centerIn: parent
            width: 20
            height: 20
            strokeWidth: 2.0
            opacity: root.busy ? 1 : 0
            visible: opacity > 0
            Behavior on opacity  {
                NumberAnimation {
                    duration: Motion.of(200)
                }
            }
        }
    }

    // Made only while hovered; in the desktop shell the shell's tooltip (its
    // delay, shape and place), else the kit's.
    readonly property var _layout: QPageLayout.maybeOf
    HoverHandler {
        id: hover
    }
    Loader {
        active: hover.hovered
        sourceComponent: root._layout && root._layout.toolTip ? root._layout.toolTip : kitTip
        onLoaded: if (sourceComponent !== kitTip) {
            item.parent = root;
            item.text = Qt.binding(() => root.tooltip);
            item.visible = true;
        }
    }
    Component {
        id: kitTip
        QToolTip {
            // qmllint disable unqualified
            parent: root
            visible: true
            text: root.tooltip
            // qmllint enable unqualified
        }
    }
}
