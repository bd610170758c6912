import QtQuick
import Quelbor.Kit
import Quelbor.Core

// What a path outside the route table, or one with a broken parameter, shows.
Item {
    id: root

    property string message: ""

    Column {
        anchors.centerIn: parent
        width: Math.min(480, root.width - 48)
        spacing: 16

        QGlyph {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "error"
            size: 40
            color: AppPaletteContext.colors.warning
        }
        QText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            textStyle: AppTheme.text.titleMedium
            text: root.message
        }
        QButton {
            label: KitTexts.backHome
            variant: "outlined"
            run: function () {
                AppRouter.go("/home");
            }
        }
    }
}
