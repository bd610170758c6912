import QtQuick
import Quelbor.Kit
import Quelbor.Desk
import Quelbor.Features

// The navigation pane on the start side: the menu button, the five branches
// with a sliding indicator, the connection card and the two footer entries.
// 272 px wide, or a 72 px rail while compact.
//   compact, selectedIndex, footerIndex, unread; signals select, footer, toggle
Item {
    id: root

    property bool compact: false
    property int selectedIndex: -1
    property int footerIndex: -1
    property int unread: 0
    signal select(int index)
    signal footer(int index)
    signal toggle

    readonly property var colors: AppPaletteContext.colors
    readonly property bool dark: AppTheme.isDark
    readonly property var destinations: DeskShell.destinations
    readonly property var footers: DeskShell.footers

    width: compact ? 72 : 272
    Behavior on width  {
        NumberAnimation {
            duration: Motion.of(280)
            easing.type: Easing.OutCubic
        }
    }
    clip: true

    // One line that fades out at its end (the left: the labels read right
    // to left) when it is too long: the last 24 px are drawn as six slices of
    // the same text, each fainter than the one before.
    component FadingLabel: Item {
        // qmllint disable unqualified
        id: fading
        property string text: ""
        property var textStyle: AppTheme.text.bodyMedium
        readonly property real fade: 24
        readonly property bool overflows: probe.implicitWidth > width + 0.5
        implicitHeight: probe.implicitHeight
        QText {
            id: probe
            visible: false
            text: fading.text
            textStyle: fading.textStyle
        }
        Item {
            objectName: "navLabelSolid"
            clip: true
            x: fading.overflows ? fading.fade : 0
            width: fading.width - x
            height: parent.height
            QText {
                x: -parent.x
                width: fading.width
                text: fading.text
                wrapMode: Text.NoWrap
                textStyle: fading.textStyle
            }
        }
        Repeater {
            model: fading.overflows ? 6 : 0
            Item {
                required property int index
                clip: true
                x: index * fading.fade / 6
                width: fading.fade / 6
                height: fading.height
                opacity: (index + 0.5) / 6
                QText {
                    x: -parent.x
                    width: fading.width
                    text: fading.text
                    wrapMode: Text.NoWrap
                    textStyle: fading.textStyle
                }
            }
        }
        // qmllint enable unqualified
    }

    component NavItem: Hover {
        // qmllint disable unqualified
        id: item
        property var entry: ({})
        property bool selected: false
        property bool footerRow: false
        property int badge: 0
        property var action: null
        width: parent ? parent.width : 0
        height: 44
        cursor: Qt.PointingHandCursor
        tap: function () {
            if (item.action)
                item.action();
        }
        Accessible.role: Accessible.Button
        Accessible.name: entry.label || ""
        Accessible.selected: selected
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: item.selected ? DeskTheme.look.fillHover : item.hovered ? DeskTheme.look.fill : "transparent"
            Behavior on color  {
                ColorAnimation {
                    duration: Motion.of(160)
                }
            }
        }
        Rectangle {
            visible: item.footerRow
            opacity: item.selected ? 1 : 0
            Behavior on opacity  {
                NumberAnimation {
                    duration: Motion.of(200)
                }
            }
            anchors.left: parent.left
            y: 13
            width: 3
            height: parent.height - 26
            radius: 2
            color: root.colors.accent
        }
        Item {
            id: iconBox
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            width: 21
            height: 21
            scale: item.pressed ? 0.86 : 1
            Behavior on scale  {
                NumberAnimation {
                    duration: Motion.of(120)
                }
            }
            // The outlined and the rounded form cross-fade as the entry is selected.
            QGlyph {
                objectName: "navIcon"
                anchors.fill: parent
                size: 21
                name: item.entry.icon || ""
                color: root.colors.textSecondary
                opacity: item.selected ? 0 : 1
                visible: opacity > 0
                Behavior on opacity  {
                    NumberAnimation {
                        duration: Motion.of(180)
                    }
                }
            }
            QGlyph {
                objectName: "navSelectedIcon"
                anchors.fill: parent
                size: 21
                name: item.entry.selectedIcon || ""
                color: root.colors.accent
                opacity: item.selected ? 1 : 0
                visible: opacity > 0
                Behavior on opacity  {
                    NumberAnimation {
                        duration: Motion.of(180)
                    }
                }
            }
            Rectangle {
                objectName: "navBadge"
                visible: item.badge > 0
                anchors.top: parent.top
                anchors.topMargin: -6
                anchors.right: parent.right
                anchors.rightMargin: -10
                height: 16
                width: Math.max(16, badgeText.implicitWidth + 8)
                radius: 8
                color: root.colors.danger
                QText {
                    id: badgeText
                    anchors.centerIn: parent
                    text: DeskShell.badgeText(item.badge)
                    textStyle: AppTheme.text.labelSmall.withSize(10).withColor("white")
                }
            }
        }
        FadingLabel {
            objectName: "navLabel"
            anchors.left: iconBox.right
            anchors.leftMargin: 14
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: item.entry.label || ""
            opacity: root.compact ? 0 : 1
            Behavior on opacity  {
                NumberAnimation {
                    duration: Motion.of(root.compact ? 90 : 260)
                }
            }
            textStyle: AppTheme.text.bodyMedium.withSize(14).withWeight(item.selected ? 600 : 400).withColor(item.selected ? root.colors.text : root.colors.textSecondary)
        }
        DeskToolTip {
            readonly property string tip: DeskShell.navTooltip(item.entry.label || "", item.entry.shortcut || "", root.compact)
            text: tip
            visible: item.hovered && tip.length > 0
            y: -height - 6
        }
        // qmllint enable unqualified
    }

    Item {
        id: inner
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 4
        anchors.bottomMargin: 12

        Hover {
            id: menuButton
            objectName: "navMenuButton"
            anchors.left: parent.left
            width: 48
            height: 40
            cursor: Qt.PointingHandCursor
            tap: function () {
                root.toggle();
            }
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: menuButton.hovered ? DeskTheme.look.fill : "transparent"
            }
            QGlyph {
                anchors.centerIn: parent
                name: "menu_rounded"
                size: 20
                color: root.colors.textSecondary
            }
            DeskToolTip {
                text: DeskShell.menuTooltip(root.compact)
                visible: menuButton.hovered
                y: -height - 6
            }
        }

        Item {
            id: block
            anchors.top: menuButton.bottom
            anchors.topMargin: 8
            width: parent.width
            height: 5 * 48

            Column {
                width: parent.width
                spacing: 4
                Repeater {
                    model: root.destinations
                    NavItem {
                        // qmllint disable unqualified
                        required property var modelData
                        required property int index
                        objectName: "navItem-" + index
                        entry: modelData
                        selected: root.selectedIndex === index
                        badge: index === 4 ? root.unread : 0
                        action: function () {
                            root.select(index);
                        }
                        // qmllint enable unqualified
                    }
                }
            }

            // The bar's leading edge moves first and the bar stretches, then
            // it settles on the new row. A new selection while it moves starts
            // from where its edges are, so the bar never jumps back.
            Rectangle {
                id: indicator
                objectName: "navIndicator"
                property int to: root.selectedIndex
                // The row the bar moves to, and where its two edges set out from.
                property int target: -1
                property real startTop: 0
                property real startBottom: 0
                property real t: 1
                function ease(x, a, b) {
                    if (x <= a)
                        return 0;
                    if (x >= b)
                        return 1;
                    const u = (x - a) / (b - a);
                    return 1 - Math.pow(1 - u, 3);
                }
                // The top and bottom edges at progress p of the move to `target`.
                function edgesAt(p) {
                    const end = target * 48 + 13;
                    const down = end >= startTop;
                    const lead = ease(p, 0, 0.62);
                    const trail = ease(p, 0.28, 1);
                    return [startTop + (end - startTop) * (down ? trail : lead), startBottom + (end + 18 - startBottom) * (down ? lead : trail)];
                }
                function place(index) {
                    target = index;
                    startTop = index * 48 + 13;
                    startBottom = startTop + 18;
                    t = 1;
                }
                readonly property var edges: edgesAt(t)
                visible: target >= 0
                anchors.left: parent.left
                y: edges[0]
                width: 3
                height: edges[1] - edges[0]
                radius: 2
                color: root.colors.accent
                QShadow {
                    objectName: "navIndicatorGlow"
                    cornerRadius: 2
                    shadows: DeskTheme.shadow(AppTheme.alpha(root.colors.accent, 0.6), 0, 0, 8)
                }
                onToChanged: {
                    if (to === target)
                        return;
                    slide.stop();
                    if (target < 0 || to < 0 || Motion.stillness) {
                        place(to);
                        return;
                    }
                    const now = edgesAt(t);
                    startTop = now[0];
                    startBottom = now[1];
                    target = to;
                    t = 0;
                    slide.start();
                }
                NumberAnimation {
                    id: slide
                    target: indicator
                    property: "t"
                    from: 0
                    to: 1
                    duration: Motion.of(420)
                }
                Component.onCompleted: place(to)
            }
        }

        Column {
            anchors.bottom: parent.bottom
            width: parent.width
            spacing: 4

            Item {
                width: parent.width
                readonly property bool wide: !root.compact && inner.width >= 232
                height: wide ? card.implicitHeight + 10 : 0
                opacity: wide ? 1 : 0
                visible: opacity > 0
                Behavior on opacity  {
                    NumberAnimation {
                        duration: Motion.of(220)
                    }
                }
                PaneConnection {
                    id: card
                    width: parent.width
                }
            }

            Repeater {
                model: root.footers
                NavItem {
                    // qmllint disable unqualified
                    required property var modelData
                    required property int index
                    objectName: "navFooter-" + index
                    entry: modelData
                    footerRow: true
                    selected: root.footerIndex === index
                    action: function () {
                        root.footer(index);
                    }
                    // qmllint enable unqualified
                }
            }
        }
    }
}
