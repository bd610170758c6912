import QtQuick
import Quelbor.Kit

// Stands in for a screen that its own feature will build.
Item {
    id: root

    property string title: ""
    property string detail: ""

    Column {
        anchors.centerIn: parent
        width: Math.min(480, root.width - 48)
        spacing: 12

        QText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            textStyle: AppTheme.text.headlineSmall
            text: root.title
        }
        QText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            textStyle: AppTheme.text.bodyMedium
            color: AppPaletteContext.colors.textSecondary
            text: root.detail
            visible: text.length > 0
        }
    }
}
