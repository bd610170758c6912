import QtQuick
import Quelbor.Kit

// Holds a window's content and shows the kit's snack messages over it. Screens
// call QSnack.showDone(item, text) and friends with any item inside.
Item {
    id: root
    default property alias content: contentHolder.data
    readonly property SnackHost snackHost: SnackHost {
    }

    Item {
        id: contentHolder
        anchors.fill: parent
    }

    Rectangle {
        id: bar
        objectName: "snackBar"
        readonly property var colors: AppPaletteContext.colors
        readonly property string tone: root.snackHost.tone
        readonly property color toneColor: tone === "success" ? colors.success : tone === "failure" ? colors.danger : colors.info

        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: Math.min(560, root.width - 32)
        height: row.implicitHeight + 28
        radius: 14
        color: colors.surfaceRaised
        border.width: 1
        border.color: AppTheme.alpha(toneColor, 0.45)
        opacity: root.snackHost.shown ? 1 : 0
        visible: opacity > 0
        Behavior on opacity  {
            NumberAnimation {
                duration: Motion.of(200)
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.easeOutCubic
            }
        }
        Accessible.role: Accessible.AlertMessage
        Accessible.name: root.snackHost.text

        QShadow {
            cornerRadius: 14
            shadows: Shadows.resting(AppTheme.isDark)
        }

        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            x: 16
            width: parent.width - 32
            spacing: 12
            QGlyph {
                anchors.verticalCenter: parent.verticalCenter
                name: bar.tone === "success" ? "check-filled" : bar.tone === "failure" ? "error" : "info"
                size: 20
                color: bar.toneColor
            }
            QText {
                objectName: "snackText"
                anchors.verticalCenter: parent.verticalCenter
                width: row.width - 32
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                textStyle: AppTheme.text.bodyMedium
                text: root.snackHost.text
            }
        }
    }
}
