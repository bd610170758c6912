import QtQuick
import Quelbor.Kit

// A failure without data: the service's message (or the fixed text for any
// other error) and a retry button.
Item {
    id: root
    // An asyncError, or an object with isApiException and message; anything else
    // shows the fixed text.
    property var error: null
    signal retry

    readonly property string message: Async.errorText(error)

    width: parent ? parent.width : implicitWidth
    implicitWidth: column.implicitWidth + 32
    implicitHeight: column.implicitHeight + 64

    Column {
        id: column
        anchors.centerIn: parent
        width: parent.width - 32
        spacing: 0
        QGlyph {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "error"
            size: 40
            color: AppPaletteContext.colors.danger
        }
        Item {
            width: 1
            height: 16
        }
        QText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textStyle: AppTheme.text.bodyMedium.withColor(AppPaletteContext.colors.textSecondary)
            text: root.message
        }
        Item {
            width: 1
            height: 24
        }
        QButton {
            anchors.horizontalCenter: parent.horizontalCenter
            label: KitTexts.retry
            variant: "outlined"
            expand: false
            run: () => root.retry()
        }
    }
}
