import QtQuick
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// The home's header: the wordmark, then the notifications bell and the account disc.
Item {
    id: root
    readonly property var colors: AppPaletteContext.colors

    implicitHeight: 12 + 48 + 8

    component RoundTarget: QPressable {
        implicitWidth: 48
        implicitHeight: 48
        pressScale: 0.9
        haptic: true
    }

    Row {
        id: wordmark
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: 2
        spacing: 10
        BrandMark {
            size: 38
            anchors.verticalCenter: parent.verticalCenter
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            QText {
                // At the reading start above the tagline.
                anchors.left: parent.left
                text: Home.texts.brand
                textStyle: AppTheme.text.titleMedium
            }
            QText {
                text: Home.texts.tagline
                textStyle: AppTheme.text.labelSmall
                color: root.colors.textMuted
            }
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: 2
        spacing: 8

        RoundTarget {
            objectName: "homeBell"
            semanticLabel: Home.bellLabel
            tap: () => Home.open("/account/notifications")
            Rectangle {
                anchors.centerIn: parent
                width: 40
                height: 40
                radius: 20
                color: AppTheme.alpha(root.colors.surface, 0.72)
                border.width: 1
                border.color: root.colors.border
                HomeIcon {
                    anchors.centerIn: parent
                    name: "bell"
                    size: 20
                    color: root.colors.text
                }
                Rectangle {
                    objectName: "homeBellDot"
                    visible: Home.unread > 0
                    // 6 px from the top and the end edges, with a ring in the background colour.
                    x: parent.width - 6 - width
                    y: 6
                    width: 9 + 3
                    height: width
                    radius: width / 2
                    color: root.colors.danger
                    border.width: 1.5
                    border.color: root.colors.background
                }
            }
        }

        RoundTarget {
            objectName: "homeAccount"
            semanticLabel: Home.texts.account
            tap: () => Home.open("/account/profile")
            DiagonalTile {
                anchors.centerIn: parent
                width: 40
                height: 40
                radius: 20
                from: AppTheme.alpha(AppPaletteContext.colors.brand, 0.24)
                to: AppTheme.alpha(AppPaletteContext.colors.brand, 0.06)
                borderColor: AppTheme.alpha(AppPaletteContext.colors.brand, 0.30)
                QText {
                    visible: Home.accountInitial !== ""
                    anchors.centerIn: parent
                    text: Home.accountInitial
                    textStyle: AppTheme.text.titleMedium
                    color: root.colors.accent
                }
                HomeIcon {
                    visible: Home.accountInitial === ""
                    anchors.centerIn: parent
                    name: "person"
                    size: 20
                    color: root.colors.accent
                }
            }
        }
    }
}
