import QtQuick
import Quelbor.Kit
import Quelbor.Features

// The shared layout of the three gate screens.
Rectangle {
    id: root

    property string kind: ""
    readonly property var colors: AppPaletteContext.colors
    readonly property color tone: colors.tone(model.tone)

    color: colors.background

    GateScreenModel {
        id: model
        kind: root.kind
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(480, root.width - 48)
        spacing: 16

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 88
            height: 88
            radius: 44
            color: AppTheme.alpha(root.tone, 0.12)
            QGlyph {
                anchors.centerIn: parent
                name: model.icon === "block" ? "lock" : model.icon === "maintenance" ? "warning" : "refresh"
                size: 40
                color: root.tone
            }
        }
        QText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textStyle: AppTheme.text.displaySmall
            text: model.title
        }
        QText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textStyle: AppTheme.text.bodyMedium
            color: root.colors.textSecondary
            text: model.body
        }
        QButton {
            visible: model.buttonLabel.length > 0
            label: model.buttonLabel
            busy: model.busy
            run: function () {
                model.press();
            }
        }
        Rectangle {
            visible: model.message.length > 0
            width: parent.width
            height: messageText.implicitHeight + 24
            radius: 12
            color: AppTheme.alpha(root.colors.info, 0.12)
            border.color: AppTheme.alpha(root.colors.info, 0.3)
            QText {
                id: messageText
                anchors.centerIn: parent
                width: parent.width - 24
                wrapMode: Text.WordWrap
                textStyle: AppTheme.text.bodyMedium
                text: model.message
            }
        }
        QText {
            visible: text.length > 0
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textStyle: AppTheme.text.labelSmall
            color: root.colors.textMuted
            text: model.footnote
        }
    }
}
