import QtQuick
import QtQuick.Templates as T
import Quelbor.Kit

// The two-button question before a destructive action: "انصراف" first, then
// `confirmLabel`. Only the confirm button emits confirmed(); closing it any
// other way (Esc, a tap outside) counts as no and emits declined().
T.Dialog {
    id: root

    property string message: ""
    property string confirmLabel: KitTexts.confirm
    property string cancelLabel: KitTexts.cancel
    signal confirmed
    signal declined
    property bool _answered: false

    readonly property var colors: AppPaletteContext.colors

    // Stays a child of the declaring item, so it keeps its layout mirroring.
    anchors.centerIn: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    width: Math.min(400, T.Overlay.overlay ? T.Overlay.overlay.width - 48 : 400)
    implicitHeight: contentHeight + topPadding + bottomPadding + (implicitHeaderHeight > 0 ? implicitHeaderHeight + spacing : 0) + (implicitFooterHeight > 0 ? implicitFooterHeight + spacing : 0)
    spacing: 12
    padding: 24
    topPadding: 12
    bottomPadding: 8

    onAboutToShow: _answered = false
    onClosed: if (!_answered)
        root.declined()

    enter: Transition {
        NumberAnimation {
            property: "opacity"
            from: 0
            to: 1
            duration: Motion.of(160)
        }
    }
    exit: Transition {
        NumberAnimation {
            property: "opacity"
            from: 1
            to: 0
            duration: Motion.of(120)
        }
    }

    T.Overlay.modal: Rectangle {
        color: AppPaletteContext.colors.scrim
    }

    background: Rectangle {
        radius: AppTheme.current.dialogRadius
        color: AppTheme.current.canvas
        border.width: 1
        border.color: root.colors.border
        QShadow {
            cornerRadius: AppTheme.current.dialogRadius
            shadows: Shadows.floating(AppTheme.isDark)
        }
    }
    header: QText {
        visible: root.title !== ""
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
        textStyle: AppTheme.text.titleLarge
        text: root.title
        wrapMode: Text.Wrap
    }
    contentItem: QText {
        width: root.availableWidth
        textStyle: AppTheme.text.bodyMedium.withColor(root.colors.textSecondary)
        text: root.message
        wrapMode: Text.Wrap
    }
    footer: Item {
        implicitHeight: buttons.implicitHeight + 16
        // At the end side: "انصراف" first, then the confirming button.
        Row {
            id: buttons
            objectName: "dialogButtons"
            anchors.right: parent.right
            anchors.rightMargin: 16
            spacing: 8
            QButton {
                objectName: "declineButton"
                variant: "text"
                expand: false
                label: root.cancelLabel
                run: () => root.close()
            }
            QButton {
                objectName: "confirmButton"
                variant: "text"
                expand: false
                label: root.confirmLabel
                run: () => {
                    root._answered = true;
                    root.close();
                    root.confirmed();
                }
            }
        }
    }
}
