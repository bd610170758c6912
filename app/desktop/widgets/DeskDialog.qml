import QtQuick
import QtQuick.Templates as T
import Quelbor.Kit
import Quelbor.Desk

// A desktop dialog: centred in the window, modal, on the solid floating surface
// with corners of 14 and a hairline, the floating shadow, no tint. Put the
// content inside; `title` (optional) heads it.
T.Dialog {
    id: root

    readonly property var colors: AppPaletteContext.colors

    anchors.centerIn: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    padding: 20
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, implicitContentHeight + topPadding + bottomPadding + (implicitHeaderHeight > 0 ? implicitHeaderHeight + spacing : 0) + (implicitFooterHeight > 0 ? implicitFooterHeight + spacing : 0))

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
        radius: DeskTheme.look.dialogRadius
        color: DeskTheme.look.solidSurface
        border.width: 1
        border.color: root.colors.border
        QShadow {
            cornerRadius: DeskTheme.look.dialogRadius
            shadows: Shadows.floating(AppTheme.isDark)
        }
    }
    header: QText {
        visible: root.title !== ""
        leftPadding: 20
        rightPadding: 20
        topPadding: 20
        text: root.title
        wrapMode: Text.Wrap
        textStyle: AppTheme.text.titleLarge.withColor(root.colors.text)
    }
}
