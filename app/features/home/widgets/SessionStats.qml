import QtQuick
import QtQuick.Layouts
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// The live figures of the connection: how long it has lasted (a clock ticking
// once a second while shown) and how many queries were answered.
Item {
    id: root
    readonly property var colors: AppPaletteContext.colors
    property string clock: Home.uptimeText()

    implicitHeight: tiles.implicitHeight

    StepTimer {
        objectName: "sessionClock"
        interval: 1000
        running: true
        triggeredOnStart: true
        onTriggered: root.clock = Home.uptimeText()
    }

    component StatTile: Rectangle {
        // qmllint disable unqualified
        id: tile
        property string icon: ""
        property string label: ""
        default property alias value: valueHolder.data
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: inner.implicitHeight + 24
        radius: 20
        color: AppTheme.alpha(root.colors.surface, 0.62)
        border.width: 1
        border.color: root.colors.border
        Column {
            id: inner
            anchors.fill: parent
            anchors.margins: 12
            spacing: 6
            Row {
                width: parent.width
                spacing: 6
                HomeIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: tile.icon
                    size: 16
                    color: root.colors.textSecondary
                }
                QText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: tile.label
                    textStyle: AppTheme.text.labelMedium
                    color: root.colors.textSecondary
                }
            }
            Item {
                id: valueHolder
                width: parent.width
                height: childrenRect.height
            }
        }
        // qmllint enable unqualified
    }

    RowLayout {
        id: tiles
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 10
        StatTile {
            icon: "clock"
            label: Home.texts.uptime
            QText {
                objectName: "sessionUptime"
                text: root.clock
                textStyle: AppTheme.text.titleLarge.tabular()
            }
        }
        StatTile {
            icon: "globe"
            label: Home.texts.answered
            QCountUp {
                objectName: "sessionAnswered"
                value: Home.answered // qmllint disable type
                textStyle: AppTheme.text.titleLarge
            }
        }
    }
}
