import QtQuick
import QtQuick.Shapes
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
            Shape {
                anchors.centerIn: parent
                width: 34
                height: 34
                ShapePath {
                    strokeColor: root.colors.accent
                    strokeWidth: 2.4
                    fillColor: "transparent"
                    joinStyle: ShapePath.RoundJoin
                    startX: 17
                    startY: 3
                    PathLine {
                        x: 29
                        y: 8
                    }
                    PathCubic {
                        x: 17
                        y: 31
                        control1X: 29
                        control1Y: 20
                        control2X: 24
                        control2Y: 27
                    }
                    PathCubic {
                        x: 5
                        y: 8
                        control1X: 10
                        control1Y: 27
                        control2X: 5
                        control2Y: 20
                    }
                    PathLine {
                        x: 17
                        y: 3
                    }
                }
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
