import QtQuick
import QtQuick.Layouts
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// What a connection gives, shown while there is none.
Rectangle {
    id: root
    readonly property var colors: AppPaletteContext.colors
    implicitHeight: rows.implicitHeight + 16
    radius: 20
    color: AppTheme.alpha(colors.surface, 0.55)
    border.width: 1
    border.color: colors.border

    Column {
        id: rows
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        Repeater {
            model: Home.restingPoints
            delegate: Item {
                // qmllint disable unqualified
                required property var modelData
                width: rows.width
                height: Math.max(28, description.implicitHeight) + 8
                RowLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    Rectangle {
                        Layout.preferredWidth: 28
                        Layout.preferredHeight: 28
                        radius: 14
                        color: AppTheme.alpha(AppPaletteContext.colors.brand, 0.10)
                        HomeIcon {
                            anchors.centerIn: parent
                            name: modelData.icon
                            size: 15
                            color: root.colors.accent
                        }
                    }
                    QText {
                        text: modelData.title
                        textStyle: AppTheme.text.labelLarge
                    }
                    QText {
                        id: description
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: modelData.text
                        textStyle: AppTheme.text.bodySmall
                        color: root.colors.textSecondary
                    }
                }
                // qmllint enable unqualified
            }
        }
    }
}
