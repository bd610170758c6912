import QtQuick
import QtQuick.Templates as T
import Quelbor.Kit
import Quelbor.Features

// A labelled text input of the entry forms; `password` obscures it behind an
// eye button, `problem` shows a validator's text under it.
Column {
    id: root

    property alias text: input.text
    property alias input: input
    property string label: ""
    property string help: ""
    property string problem: ""
    property bool password: false
    property bool leftToRight: false
    property int maximumLength: 32767
    property bool obscured: true
    signal submit
    signal edited

    readonly property var colors: AppPaletteContext.colors
    function focusInput() {
        input.forceActiveFocus();
    }

    spacing: 6
    width: parent ? parent.width : 320

    QText {
        width: parent.width
        textStyle: AppTheme.text.labelLarge.withColor(root.colors.textSecondary)
        text: root.label
    }
    QTextField {
        id: input
        objectName: root.objectName + "Input"
        width: parent.width
        implicitHeight: 52
        leftPadding: 14
        rightPadding: 14 + (root.password ? 40 : 0)
        LayoutMirroring.enabled: !root.leftToRight && root.LayoutMirroring.enabled
        invalid: root.problem !== ""
        echoMode: root.password && root.obscured ? TextInput.Password : TextInput.Normal
        maximumLength: root.maximumLength
        inputMethodHints: root.password ? Qt.ImhSensitiveData | Qt.ImhNoPredictiveText : Qt.ImhNone
        Accessible.name: root.label
        onAccepted: root.submit()
        onTextEdited: root.edited()
        T.ToolButton {
            id: eye
            objectName: root.objectName + "Eye"
            visible: root.password
            width: 40
            height: parent.height
            anchors.right: parent.right
            anchors.rightMargin: 6
            focusPolicy: Qt.NoFocus
            hoverEnabled: true
            // The text is not drawn (the glyph is); it names the button for
            // assistive tools and its tooltip.
            text: root.obscured ? SignInForm.texts.showPassword : SignInForm.texts.hidePassword
            Accessible.role: Accessible.Button
            Accessible.name: text
            onClicked: root.obscured = !root.obscured
            QToolTip {
                objectName: root.objectName + "EyeTip"
                parent: eye
                visible: eye.hovered
                text: eye.text
            }
            contentItem: QGlyph {
                name: root.obscured ? "eye" : "eye-off"
                size: 20
                color: root.colors.textMuted
            }
            background: Item {
            }
        }
    }
    QText {
        width: parent.width
        visible: text !== ""
        wrapMode: Text.Wrap
        textStyle: AppTheme.text.bodySmall.withColor(root.problem !== "" ? root.colors.danger : root.colors.textMuted)
        text: root.problem !== "" ? root.problem : root.help
    }
}
