import QtQuick
import QtQuick.Templates as T
import Quelbor.Kit

// A modal dialog centred in the window, at most 400 wide and 24 in from its
// sides, dimmed behind, on the solid floating surface with a hairline and the
// floating shadow. `title` (optional) heads
// it; `buttons` (a list of {label, run, name}) are text buttons at the end
// side of its foot, in that order; it closes on Esc and on a press outside.
// Properties: surfaceColor, cornerRadius, shadowed, titleInset, titleStyle,
// buttons.
T.Dialog {
    id: root

    property color surfaceColor: AppTheme.current.canvas
    property real cornerRadius: AppTheme.current.dialogRadius
    property bool shadowed: true
    property real titleInset: 24
    property var titleStyle: AppTheme.text.titleLarge
    property var buttons: []
    readonly property var colors: AppPaletteContext.colors
    readonly property QPopupTransitions _fades: QPopupTransitions {
    }

    // Stays a child of the declaring item, so it keeps its layout mirroring.
    anchors.centerIn: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    width: Math.min(400, T.Overlay.overlay ? T.Overlay.overlay.width - 48 : 400)
    spacing: 12
    padding: 24
    topPadding: 12
    bottomPadding: 8
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, implicitContentHeight + topPadding + bottomPadding + (implicitHeaderHeight > 0 ? implicitHeaderHeight + spacing : 0) + (implicitFooterHeight > 0 ? implicitFooterHeight + spacing : 0))

    enter: _fades.enter
    exit: _fades.exit

    T.Overlay.modal: Rectangle {
        color: AppPaletteContext.colors.scrim
    }

    background: Rectangle {
        radius: root.cornerRadius
        color: root.surfaceColor
        border.width: 1
        border.color: root.colors.border
        QShadow {
            visible: root.shadowed
            cornerRadius: root.cornerRadius
            shadows: Shadows.floating(AppTheme.isDark)
        }
    }
    header: QText {
        visible: root.title !== ""
        leftPadding: root.titleInset
        rightPadding: root.titleInset
        topPadding: root.titleInset
        textStyle: root.titleStyle
        text: root.title
        wrapMode: Text.Wrap
    }
    footer: Item {
        visible: root.buttons.length > 0
        implicitHeight: visible ? row.implicitHeight + 16 : 0
        Row {
            id: row
            objectName: "dialogButtons"
            anchors.right: parent.right
            anchors.rightMargin: 16
            spacing: 8
            Repeater {
                model: root.buttons
                QButton {
                    required property var modelData
                    objectName: modelData.name || ""
                    variant: "text"
                    expand: false
                    label: modelData.label
                    run: modelData.run
                }
            }
        }
    }
}
