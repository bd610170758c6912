import QtQuick
import Quelbor.Kit
import Quelbor.Features

// The once-only welcome after the upgrade from the first major version.
QPage {
    id: page
    objectName: "upgradeWelcomeScreen"

    readonly property var colors: AppPaletteContext.colors

    footer: QButton {
        objectName: "welcomeContinue"
        label: IntroModel.texts.welcomeContinue
        icon.name: "arrow-back"
        run: function () {
            UpgradeNotice.acknowledgeDetached();
        }
    }

    Column {
        width: parent.width
        spacing: 0
        Item {
            width: 1
            height: 24
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 72
            height: 72
            radius: 20
            color: AppTheme.alpha(page.colors.brand, 0.12)
            QGlyph {
                anchors.centerIn: parent
                name: "sparkle"
                size: 34
                color: page.colors.accent
            }
        }
        Item {
            width: 1
            height: 20
        }
        QText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            textStyle: AppTheme.text.displaySmall
            text: IntroModel.texts.welcomeTitle
        }
        Item {
            width: 1
            height: 8
        }
        QText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textStyle: AppTheme.text.bodyMedium.withColor(page.colors.textSecondary)
            text: IntroModel.texts.welcomeSubtitle
        }
        Item {
            width: 1
            height: 28
        }
        Repeater {
            model: IntroModel.welcomePoints
            Row {
                // qmllint disable unqualified
                id: point
                required property var modelData
                width: parent.width
                height: implicitHeight + 16
                spacing: 14
                Rectangle {
                    width: 38
                    height: 38
                    radius: 10
                    color: page.colors.surfaceRaised
                    QGlyph {
                        anchors.centerIn: parent
                        name: point.modelData.icon
                        size: 20
                        color: page.colors.accent
                    }
                }
                Column {
                    width: point.width - 52
                    spacing: 4
                    QText {
                        width: parent.width
                        textStyle: AppTheme.text.titleMedium
                        text: point.modelData.title
                    }
                    QText {
                        width: parent.width
                        wrapMode: Text.Wrap
                        textStyle: AppTheme.text.bodyMedium.withColor(page.colors.textSecondary)
                        text: point.modelData.body
                    }
                }
                // qmllint enable unqualified
            }
        }
        Item {
            width: 1
            height: 8
        }
        Rectangle {
            width: parent.width
            height: note.implicitHeight + 28
            radius: 14
            color: page.colors.surfaceRaised
            border.width: 1
            border.color: page.colors.border
            QGlyph {
                id: noteIcon
                anchors.left: parent.left
                anchors.leftMargin: 14
                anchors.top: parent.top
                anchors.topMargin: 14
                name: "info"
                size: 20
                color: page.colors.info
            }
            QText {
                id: note
                anchors.left: noteIcon.right
                anchors.leftMargin: 10
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.top: parent.top
                anchors.topMargin: 14
                wrapMode: Text.Wrap
                textStyle: AppTheme.text.bodySmall.withColor(page.colors.textSecondary)
                text: IntroModel.texts.welcomeNote
            }
        }
        Item {
            width: 1
            height: 24
        }
    }
}
