import QtQuick
import QtQuick.Layouts
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// Three chips of equal width that lead to the filters, the devices and the query log.
Item {
    id: root
    readonly property var colors: AppPaletteContext.colors
    implicitHeight: 38

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 8
        Repeater {
            model: Home.shortcuts
            delegate: QPressable {
                // qmllint disable unqualified
                required property var modelData
                required property int index
                objectName: "homeShortcut-" + index
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: 38
                pressScale: 0.96
                haptic: true
                semanticLabel: modelData.label
                tap: () => Home.open(modelData.path)
                Rectangle {
                    anchors.fill: parent
                    radius: 10
                    color: AppTheme.alpha(root.colors.surface, 0.55)
                    border.width: 1
                    border.color: root.colors.border
                    Row {
                        anchors.centerIn: parent
                        spacing: 6
                        HomeIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: modelData.icon
                            size: 16
                            color: root.colors.textSecondary
                        }
                        QText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.label
                            textStyle: AppTheme.text.labelLarge
                            color: root.colors.text
                        }
                    }
                }
                // qmllint enable unqualified
            }
        }
    }
}
