import QtQuick
import QtQuick.Templates as T
import Quelbor.Kit

// The billing screens' small dialogs: a title, the content, and text buttons
// at the end side (`buttons`: a list of {label, run}).
T.Dialog {
    id: root

    default property alias dialogContent: body.data
    property var buttons: []
    readonly property var colors: AppPaletteContext.colors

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
        radius: 20
        color: root.colors.surface
        border.width: 1
        border.color: root.colors.border
        QShadow {
            cornerRadius: 20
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
    contentItem: Column {
        id: body
        spacing: 12
    }
    footer: Item {
        implicitHeight: row.implicitHeight + 16
        Row {
            id: row
            anchors.right: parent.right
            anchors.rightMargin: 16
            spacing: 8
            Repeater {
                model: root.buttons
                QButton {
                    required property var modelData
                    variant: "text"
                    expand: false
                    label: modelData.label
                    run: modelData.run
                }
            }
        }
    }
}
