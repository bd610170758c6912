import QtQuick
import QtQuick.Templates as T
import Quelbor.Kit

// A labelled text field in the kit's frame (its label inside, above the
// text), with an error text under it; `multiline` lets it wrap and take Enter.
Column {
    id: root

    property alias text: field.text
    property alias field: field
    property string label: ""
    property string hint: ""
    property string error: ""
    property string note: ""
    property bool multiline: false
    property int maximumLength: 32767
    signal accepted
    readonly property var colors: AppPaletteContext.colors

    spacing: 4

    QFieldFrame {
        width: root.width
        height: root.multiline ? 96 : 56
        focused: field.activeFocus
        invalid: root.error !== ""
        ringWidth: 2
        QText {
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.top: parent.top
            anchors.topMargin: 6
            visible: root.label !== ""
            textStyle: AppTheme.text.labelSmall.withColor(root.colors.textMuted)
            text: root.label
        }
        T.TextArea {
            id: field
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            anchors.topMargin: root.label !== "" ? 24 : 14
            anchors.bottomMargin: 8
            font: AppTheme.text.bodyLarge.font
            color: root.colors.text
            wrapMode: root.multiline ? TextEdit.Wrap : TextEdit.NoWrap
            horizontalAlignment: Text.AlignLeft
            activeFocusOnTab: true
            Accessible.role: Accessible.EditableText
            Accessible.name: root.label !== "" ? root.label : root.hint
            Accessible.multiLine: root.multiline
            // Tab moves on to the next control (it types no tab character).
            Keys.onTabPressed: event => {
                event.accepted = true;
                nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason);
            }
            Keys.onBacktabPressed: event => {
                event.accepted = true;
                nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason);
            }
            Keys.onReturnPressed: event => {
                if (root.multiline) {
                    event.accepted = false;
                    return;
                }
                root.accepted();
            }
            Keys.onEnterPressed: event => {
                if (root.multiline) {
                    event.accepted = false;
                    return;
                }
                root.accepted();
            }
            onTextChanged: if (length > root.maximumLength)
                remove(root.maximumLength, length)
        }
        // Templates draw no placeholder of their own.
        QText {
            anchors.fill: field
            visible: field.text === "" && root.hint !== ""
            textStyle: AppTheme.text.bodyLarge.withColor(root.colors.textMuted)
            horizontalAlignment: field.horizontalAlignment
            text: root.hint
        }
    }
    QText {
        width: root.width
        visible: text !== ""
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        textStyle: AppTheme.text.bodySmall.withColor(root.error !== "" ? root.colors.danger : root.colors.success)
        text: root.error !== "" ? root.error : root.note
    }
}
