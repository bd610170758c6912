import QtQuick
import QtQuick.Window
import Quelbor.Kit
import Quelbor.Desk
import Quelbor.Core
import Quelbor.App
import Quelbor.Features

// The application proper: the navigation pane beside the page area, whose five
// branches stay alive side by side and cross-fade when the user switches.
Item {
    id: root

    readonly property var colors: AppPaletteContext.colors
    readonly property bool dark: AppTheme.isDark
    // Absent until the user first toggles the pane; then it holds at any width.
    readonly property bool compact: DeskShell.compactChoice >= 0 ? DeskShell.compactChoice === 1 : DeskShell.compactFor(Window.window ? Window.window.width : width)

    // Why the route that the palette switched on did not start.
    Connections {
        target: DeskShell
        function onSnack(tone, text) {
            QSnack.showNote(area, text);
        }
    }

    DeskNavPane {
        id: pane
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        compact: root.compact
        selectedIndex: DeskShell.selectedIndex
        footerIndex: DeskShell.footerIndex
        // 0 while loading or after a failed poll.
        unread: Unread.hasValue ? Unread.count : 0
        onSelect: function (index) {
            DeskShell.select(index);
        }
        onFooter: function (index) {
            DeskShell.selectFooter(index);
        }
        onToggle: DeskShell.setCompact(!root.compact)
    }

    // The page area: a hairline, a faint fill and only its top-start corner
    // rounded, clipping the pages.
    Item {
        id: area
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: pane.right
        anchors.right: parent.right
        clip: true

        Rectangle {
            id: frame
            // Runs under the clip on the far sides, so only one corner rounds.
            readonly property bool decorative: true
            anchors.left: parent.left
            anchors.top: parent.top
            width: parent.width + 14
            height: parent.height + 14
            radius: 14
            color: DeskTheme.look.paneFill
            border.width: 1
            border.color: root.colors.border
        }

        Repeater {
            model: 5
            Item {
                id: branch
                required property int index
                readonly property bool active: AppRouter.branch === index
                property bool staged: active
                objectName: "desk-branch-" + index
                anchors.fill: parent
                anchors.margins: 1
                visible: staged
                enabled: active
                opacity: active ? 1 : 0
                Behavior on opacity  {
                    NumberAnimation {
                        duration: Motion.of(branch.active ? 340 : 140)
                        easing.type: branch.active ? Easing.OutQuad : Easing.InQuad
                        onRunningChanged: if (!running && !branch.active)
                            branch.staged = false
                    }
                }
                transform: Translate {
                    y: branch.active ? 0 : branch.height * 0.015
                    Behavior on y  {
                        NumberAnimation {
                            duration: Motion.of(branch.active ? 340 : 140)
                            easing.type: branch.active ? Easing.Bezier : Easing.InQuad
                            easing.bezierCurve: Motion.drillIn
                        }
                    }
                }
                onActiveChanged: {
                    // What the branch's pages opened goes with them.
                    if (!active)
                        PagePopups.closeUnder(branch);
                    if (active)
                        staged = true;
                    else if (Motion.stillness)
                        staged = false;
                }

                // Pages here take the desktop measures: an 860 px column with 36 px sides.
                QPageLayout {
                    anchors.fill: parent
                    maxWidth: 860
                    gutter: 36
                    pageBackground: DeskTheme.look.pageBackground
                    titleStyle: DeskTheme.look.appBarTitle
                    scrollBar: Component {
                        DeskScrollBar {
                        }
                    }
                    toolTip: Component {
                        DeskToolTip {
                        }
                    }
                    DeskPageStack {
                        objectName: "deskPageStack-" + branch.index
                        routeStack: AppRouter.stacks[branch.index] || []
                    }
                }
            }
        }
    }
}
