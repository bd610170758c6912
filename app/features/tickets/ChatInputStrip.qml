import QtQuick
import QtQuick.Templates as T
import Quelbor.Kit
import Quelbor.App
import Quelbor.Features
import Quelbor.Desk

// The answer box under a conversation: a hairline on top, a borderless field
// that grows to a few lines, and a round send button (a spinner while busy).
// `canSend` comes from the page's model; Enter sends when `sendOnEnter`,
// else it adds a line. Bind `text` to the model and write edits back from
// `edited`, so the model's rules (clearing) reach the field; `maximumLength`
// is held by the field itself.
Rectangle {
    id: root

    property alias text: field.text
    property string hint: ""
    property string sendLabel: ""
    property bool busy: false
    property bool canSend: false
    property bool sendOnEnter: false
    property real contentMaxWidth: 860
    // At most this many characters (UTF-16 units) in the field; -1: no limit.
    property int maximumLength: -1
    signal send
    signal edited(string text)

    readonly property var colors: AppPaletteContext.colors

    implicitHeight: Math.max(scroller.height, 44) + 24
    color: colors.background

    Rectangle {
        width: parent.width
        height: 1
        color: root.colors.border
    }

    Item {
        id: inner
        anchors.top: parent.top
        anchors.topMargin: 12
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(root.contentMaxWidth, parent.width - 32)

        Flickable {
            id: scroller
            anchors.left: parent.left
            anchors.right: sendButton.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            // At least one full line (descenders included), a few at most, then it scrolls.
            readonly property real pads: field.topPadding + field.bottomPadding
            readonly property real natural: Math.max(field.contentHeight, metrics.height) + pads
            height: Math.min(natural, 4 * metrics.height + pads)
            contentWidth: width
            contentHeight: natural
            FontMetrics {
                id: metrics
                font: field.font
            }
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            T.TextArea {
                id: field
                objectName: "chatInput"
                width: scroller.width
                // The template sizes itself to nothing: the box is as tall as its lines.
                implicitHeight: contentHeight + topPadding + bottomPadding
                topPadding: 8
                bottomPadding: 8
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font: AppTheme.text.bodyMedium.font
                color: root.colors.text
                selectionColor: AppTheme.alpha(root.colors.accent, 0.35)
                selectedTextColor: root.colors.text
                horizontalAlignment: TextEdit.AlignLeft
                selectByMouse: true
                focus: true
                Accessible.name: root.hint
                // The text as last held within the limit.
                property string kept: ""
                onTextChanged: {
                    const max = root.maximumLength;
                    if (max >= 0 && length > max) {
                        // Of what was just put in (typed or pasted), the part over the limit goes.
                        let p = 0;
                        while (p < kept.length && p < text.length && kept[p] === text[p])
                            ++p;
                        let s = 0;
                        while (s < kept.length - p && s < text.length - p && kept[kept.length - 1 - s] === text[text.length - 1 - s])
                            ++s;
                        const end = text.length - s;
                        remove(Math.max(p, end - (length - max)), end);
                        // the removal changes the text again
                        return;
                    }
                    kept = text;
                    root.edited(text);
                }
                onCursorRectangleChanged: {
                    if (cursorRectangle.y < scroller.contentY)
                        scroller.contentY = cursorRectangle.y;
                    else if (cursorRectangle.y + cursorRectangle.height > scroller.contentY + scroller.height)
                        scroller.contentY = cursorRectangle.y + cursorRectangle.height - scroller.height;
                }
                function enter(event) {
                    // Shift+Enter still adds a line where Enter sends.
                    event.accepted = root.sendOnEnter && !(event.modifiers & Qt.ShiftModifier);
                    if (event.accepted)
                        root.send();
                }
                Keys.onReturnPressed: event => enter(event)
                Keys.onEnterPressed: event => enter(event)
                // Tab leaves the field, as in any chat box; it never types a tab.
                function leave(event, forward) {
                    event.accepted = true;
                    const next = field.nextItemInFocusChain(forward);
                    if (next && next !== field)
                        next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason);
                }
                Keys.onTabPressed: event => leave(event, true)
                Keys.onBacktabPressed: event => leave(event, false)
                // The hint, set exactly as the field sets its own text.
                Text {
                    x: field.leftPadding
                    y: field.topPadding
                    width: field.width - field.leftPadding - field.rightPadding
                    visible: field.text.length === 0 && !field.preeditText
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                    textFormat: Text.PlainText
                    font: field.font
                    color: root.colors.textMuted
                    text: root.hint
                }
            }
        }

        QPressable {
            id: sendButton
            objectName: "sendButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 44
            implicitHeight: 44
            enabled: root.canSend
            semanticLabel: root.sendLabel
            tap: () => root.send()
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: sendButton.enabled || root.busy ? root.colors.brand : AppTheme.alpha(root.colors.brand, 0.35)
                Behavior on color  {
                    ColorAnimation {
                        duration: Motion.of(150)
                    }
                }
            }
            QGlyph {
                anchors.centerIn: parent
                visible: !root.busy
                name: "send"
                size: 20
                width: 20
                height: 20
                color: AppTheme.alpha(root.colors.onBrand, sendButton.enabled ? 1 : 0.6)
                // The plane flies toward the reading direction.
                transform: Scale {
                    origin.x: 10
                    xScale: root.LayoutMirroring.enabled ? -1 : 1
                }
            }
            HoverHandler {
                id: sendHover
            }
            DeskToolTip {
                visible: root.sendLabel !== "" && sendHover.hovered
                text: root.sendLabel
                y: -height - 6
            }
            QSpinner {
                anchors.centerIn: parent
                visible: root.busy
                width: 20
                height: 20
                color: root.colors.onBrand
            }
        }
    }
}
