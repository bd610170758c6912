import QtQuick
import Quelbor.Kit

// Shown at "/" while the gate's first answer is awaited.
Rectangle {
    id: root

    readonly property var colors: AppPaletteContext.colors
    property bool spinnerDue: false

    color: colors.background

    Column {
        anchors.centerIn: parent
        spacing: 24

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 72
            height: 72
            radius: 20
            color: AppTheme.alpha(root.colors.brand, 0.12)

            // A shield outline, 34 px.
            QGlyph {
                anchors.centerIn: parent
                name: "shield_outlined"
                size: 34
                color: root.colors.accent
            }
        }

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 20
            height: 20

            QSpinner {
                anchors.fill: parent
                strokeWidth: 2.2
                color: root.colors.accent
                opacity: root.spinnerDue ? 1 : 0
                visible: opacity > 0
                Behavior on opacity  {
                    NumberAnimation {
                        duration: Motion.of(200)
                    }
                }
            }
        }
    }

    Timer {
        interval: 600
        running: true
        onTriggered: root.spinnerDue = true
    }
}
