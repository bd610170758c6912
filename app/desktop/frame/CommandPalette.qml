import QtQuick
import Quelbor.Kit
import Quelbor.Desk
import Quelbor.Features
import Quelbor.Core

// The command palette over the whole window: a search field over the commands
// of the moment it opened. Arrows move the selection (wrapping), Enter runs
// it, Escape or a click on the barrier closes. It is a focus scope: while it
// is shown no key and no pointer reaches the page behind it. When it closes,
// the keyboard goes back to where it was (or, after a command that changed
// the page, to no control), so no key reaches the closed palette.
//   showCommandPalette(commands)   shows it with the given commands; closing tells DeskShell
FocusScope {
    id: root

    readonly property var colors: AppPaletteContext.colors
    readonly property bool dark: AppTheme.isDark
    property bool shown: false
    property var commands: []
    property var rows: []
    property int selected: 0
    readonly property int rowHeight: 56
    // The pointer selects a row only once it has moved since the palette
    // opened: a row that comes up under a resting pointer is not chosen.
    property bool pointerMoved: false
    property point pointerAt: Qt.point(-1, -1)
    property Item focusBefore: null
    property string locationBefore: ""

    function showCommandPalette(list) {
        commands = list;
        search.text = "";
        rows = DeskShell.filter("");
        selected = 0;
        pointerMoved = false;
        pointerAt = Qt.point(-1, -1);
        focusBefore = Window.activeFocusItem;
        locationBefore = AppRouter.location;
        shown = true;
        search.forceActiveFocus();
    }
    function close() {
        if (!shown)
            return;
        shown = false;
        DeskShell.paletteClosed();
        giveBackFocus();
    }
    function run(row) {
        if (row < 0 || row >= rows.length)
            return;
        shown = false;
        DeskShell.runCommand(rows[row]);
        giveBackFocus();
    }
    function giveBackFocus() {
        if (!activeFocus)
            return;
        const back = focusBefore;
        focusBefore = null;
        if (back && back.visible && back.enabled && AppRouter.location === locationBefore)
            back.forceActiveFocus();
        if (activeFocus) {
            search.focus = false;
            root.focus = false;
        }
    }
    function notePointer(at) {
        if (!shown || pointerMoved)
            return;
        if (pointerAt.x < 0)
            pointerAt = at;
        else if (Math.abs(at.x - pointerAt.x) + Math.abs(at.y - pointerAt.y) > 2)
            pointerMoved = true;
    }
    function reveal() {
        const top = selected * rowHeight;
        if (top < list.contentY)
            list.contentY = top;
        else if (top + rowHeight > list.contentY + list.height)
            list.contentY = top + rowHeight - list.height;
    }

    // Visible from the moment it opens, so the search field can take the focus.
    visible: shown || opacity > 0
    opacity: shown ? 1 : 0
    Behavior on opacity  {
        NumberAnimation {
            duration: Motion.of(220)
            easing.type: root.shown ? Easing.OutCubic : Easing.InCubic
        }
    }

    // Tab and Shift+Tab stay on the search field; Escape closes from
    // wherever the focus is inside.
    Keys.onPressed: function (event) {
        if (!root.shown)
            return;
        if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) {
            search.forceActiveFocus();
            event.accepted = true;
        } else if (event.key === Qt.Key_Escape) {
            root.close();
            event.accepted = true;
        }
    }
    // The focus comes back if something behind takes it while the palette
    // shows (not when the whole window loses it).
    onActiveFocusChanged: {
        // qmllint disable type
        if (root.shown && !activeFocus && Window.activeFocusItem !== null)
            Qt.callLater(function () {
                    if (root.shown && !root.activeFocus)
                        search.forceActiveFocus();
                });
        // qmllint enable type
    }

    HoverHandler {
        enabled: root.shown
        onPointChanged: root.notePointer(point.scenePosition)
    }

    MouseArea {
        objectName: "paletteBarrier"
        anchors.fill: parent
        enabled: root.shown
        // Takes the hover too, so nothing behind reacts to the pointer.
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onClicked: root.close()
        onWheel: function (wheel) {
            wheel.accepted = true;
        }
        Accessible.role: Accessible.Button
        Accessible.name: DeskShell.texts.close
        Accessible.onPressAction: root.close()
        Rectangle {
            anchors.fill: parent
            color: DeskTheme.look.paletteScrim
        }
    }

    // The floating shadow lies outside the clipped box, following its scale.
    Item {
        x: box.x
        y: box.y
        width: box.width
        height: box.height
        scale: box.scale
        QShadow {
            objectName: "paletteShadow"
            cornerRadius: box.radius
            shadows: Shadows.floating(root.dark)
        }
    }

    Rectangle {
        id: box
        objectName: "paletteBox"
        width: 620
        height: Math.min(460, column.implicitHeight)
        x: (parent.width - width) / 2
        y: Math.max(0, (parent.height - height) * 0.2)
        radius: 14
        color: DeskTheme.look.solidSurface
        border.width: 1
        border.color: root.colors.border
        scale: root.shown ? 1 : 0.96
        Behavior on scale  {
            NumberAnimation {
                duration: Motion.of(220)
                easing.type: root.shown ? Easing.OutCubic : Easing.InCubic
            }
        }
        clip: true
        // Clicks, hover and the wheel inside stay inside.
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            onWheel: function (wheel) {
                wheel.accepted = true;
            }
        }

        Column {
            id: column
            width: parent.width

            QSearchField {
                id: search
                objectName: "paletteSearch"
                width: parent.width
                height: 52
                framed: false
                clip: false
                activeFocusOnTab: false
                glyphSize: 20
                glyphGap: 12
                startInset: 16
                endInset: 16
                font: AppTheme.text.bodyLarge.withSize(16).font
                selectionColor: AppTheme.alpha(root.colors.accent, 0.3)
                hintStyle: AppTheme.text.bodyLarge.withSize(16).withColor(root.colors.textMuted)
                placeholderText: DeskShell.texts.paletteHint
                onTextEdited: {
                    root.rows = DeskShell.filter(text);
                    root.selected = 0;
                    list.contentY = 0;
                }
                Keys.onPressed: function (event) {
                    if (!root.shown)
                        return;
                    const n = root.rows.length;
                    if (event.key === Qt.Key_Down) {
                        root.selected = n > 0 ? (root.selected + 1) % n : 0;
                        root.reveal();
                    } else if (event.key === Qt.Key_Up) {
                        root.selected = n > 0 ? (root.selected + n - 1) % n : 0;
                        root.reveal();
                    } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                        if (n > 0)
                            root.run(Math.max(0, Math.min(root.selected, n - 1)));
                    } else if (event.key === Qt.Key_Escape) {
                        root.close();
                    } else {
                        return;
                    }
                    event.accepted = true;
                }
            }
            Rectangle {
                width: parent.width
                height: 1
                color: root.colors.border
            }

            Item {
                width: parent.width
                height: root.rows.length > 0 ? Math.min(list.contentHeight + 12, 460 - 52 - 1 - 37) : empty.implicitHeight + 56
                QText {
                    id: empty
                    visible: root.rows.length === 0
                    anchors.centerIn: parent
                    text: DeskShell.texts.nothingFound
                    textStyle: AppTheme.text.bodyMedium.withSize(14).withColor(root.colors.textMuted)
                }
                ListView {
                    id: list
                    objectName: "paletteList"
                    anchors.fill: parent
                    anchors.margins: 6
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: root.rows
                    delegate: Hover {
                        // qmllint disable unqualified
                        id: row
                        required property int index
                        required property var modelData
                        readonly property var command: root.commands[modelData] || ({})
                        readonly property bool current: index === root.selected
                        width: list.width
                        height: root.rowHeight
                        cursor: Qt.PointingHandCursor
                        tap: function () {
                            root.run(row.index);
                        }
                        readonly property bool pointed: hovered && root.pointerMoved
                        onPointedChanged: if (pointed)
                            root.selected = index
                        Rectangle {
                            anchors.fill: parent
                            radius: 8
                            color: row.current ? DeskTheme.look.fillHover : "transparent"
                            Behavior on color  {
                                ColorAnimation {
                                    duration: Motion.of(120)
                                }
                            }
                        }
                        Rectangle {
                            id: tile
                            anchors.left: parent.left
                            anchors.leftMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            width: 34
                            height: 34
                            radius: 8
                            color: row.current ? AppTheme.alpha(root.colors.accent, 0.16) : root.colors.surfaceRaised
                            Behavior on color  {
                                ColorAnimation {
                                    duration: Motion.of(160)
                                }
                            }
                            QGlyph {
                                anchors.centerIn: parent
                                size: 18
                                name: row.command.icon || ""
                                color: row.current ? root.colors.accent : root.colors.textSecondary
                            }
                        }
                        Column {
                            anchors.left: tile.right
                            anchors.leftMargin: 12
                            anchors.right: trailing.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            QText {
                                width: parent.width
                                text: row.command.title || ""
                                textStyle: AppTheme.text.titleSmall.withSize(14).withWeight(600).withColor(root.colors.text)
                            }
                            QText {
                                width: parent.width
                                visible: text.length > 0
                                text: row.command.subtitle || ""
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                textStyle: AppTheme.text.bodySmall.withSize(12).withColor(root.colors.textMuted)
                            }
                        }
                        Row {
                            id: trailing
                            anchors.right: parent.right
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            KeyCaps {
                                label: row.command.shortcut || ""
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            QGlyph {
                                visible: row.current
                                anchors.verticalCenter: parent.verticalCenter
                                name: "keyboard_return"
                                size: 16
                                color: root.colors.textMuted
                            }
                        }
                        // qmllint enable unqualified
                    }
                }
            }

            Rectangle {
                width: parent.width
                height: 37
                color: "transparent"
                Rectangle {
                    width: parent.width
                    height: 1
                    color: root.colors.border
                }
                Row {
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 16
                    Repeater {
                        model: DeskShell.texts.paletteKeys
                        Row {
                            // qmllint disable unqualified
                            required property var modelData
                            spacing: 6
                            QText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: parent.modelData[0]
                                textStyle: AppTheme.text.bodySmall.withSize(12).withColor(root.colors.textMuted)
                            }
                            KeyCaps {
                                anchors.verticalCenter: parent.verticalCenter
                                label: parent.modelData[1]
                            }
                            // qmllint enable unqualified
                        }
                    }
                }
            }
        }
    }

    Connections {
        target: DeskShell
        function onPaletteRequested() {
            root.showCommandPalette(DeskShell.commands());
        }
        function onLocationChanged() {
            if (!DeskShell.inApp)
                root.close();
        }
        function onPaletteOpenChanged() {
            if (!DeskShell.paletteOpen && root.shown) {
                root.shown = false;
                root.giveBackFocus();
            }
        }
    }
}
