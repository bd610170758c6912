import QtQuick
import QtQuick.Layouts
import Quelbor.Kit
import Quelbor.Core
import Quelbor.Features
import Quelbor.App

// The application's settings: display, connection, the Windows behaviour,
// notices, the diagnostics card with its copyable report and the last crash,
// and the about card. Every control writes at once.
QListPage {
    id: page
    objectName: "settingsScreen"

    readonly property var colors: AppPaletteContext.colors
    readonly property settingsTexts texts: Settings.texts
    title: texts.title
    // Nothing here is read from the service: no refresh.
    refreshable: false

    Component.onCompleted: Settings.reconcileStartup()
    // The page's content is its items: the watch is held by a property.
    readonly property Connections reportWatch: Connections {
        target: Settings
        function onReportCopied(snack) {
            QSnack.showDone(page, snack);
        }
    }

    QSection {
        title: page.texts.display
    }
    QSegmented {
        value: AppPreferences.themeMode
        segments: [
            QSegment {
                value: 0
                label: page.texts.themeSystem
                icon: "theme-auto"
            },
            QSegment {
                value: 2
                label: page.texts.themeDark
                icon: "moon"
            },
            QSegment {
                value: 1
                label: page.texts.themeLight
                icon: "sun"
            }
        ]
        onChanged: function (v) {
            Settings.setPreference("themeMode", v);
        }
    }

    QSection {
        title: page.texts.connection
    }
    QSwitchTile {
        title: page.texts.connectOnLaunch
        icon: "rocket"
        subtitle: page.texts.connectOnLaunchNote
        value: AppPreferences.connectOnLaunch
        onChanged: function (v) {
            Settings.setPreference("connectOnLaunch", v);
        }
    }

    QSection {
        title: page.texts.windows
        subtitle: page.texts.windowsNote
    }
    Column {
        spacing: 8
        QSwitchTile {
            objectName: "closeToTraySwitch"
            width: parent.width
            title: page.texts.closeToTray
            icon: "close-fullscreen"
            subtitle: page.texts.closeToTrayNote
            value: AppPreferences.closeToTray
            onChanged: function (v) {
                Settings.setPreference("closeToTray", v);
            }
        }
        QSwitchTile {
            objectName: "startupSwitch"
            width: parent.width
            title: page.texts.startup
            icon: "power"
            subtitle: Settings.startupSubtitle
            value: AppPreferences.launchAtStartup
            busy: Settings.startupBusy
            onChanged: function (v) {
                Settings.setStartup(v);
            }
        }
        QSwitchTile {
            width: parent.width
            title: page.texts.startMinimised
            icon: "eye-off"
            subtitle: page.texts.startMinimisedNote
            value: AppPreferences.startMinimised
            onChanged: function (v) {
                Settings.setPreference("startMinimised", v);
            }
        }
    }

    QSection {
        title: page.texts.discord
        subtitle: page.texts.discordNote
    }
    Column {
        spacing: 8
        QSwitchTile {
            objectName: "presenceSwitch"
            width: parent.width
            title: page.texts.presence
            icon: "gamepad"
            subtitle: page.texts.presenceNote
            value: PresenceSettings.enabled
            onChanged: function (v) {
                PresenceSettings.enabled = v;
            }
        }
        QSwitchTile {
            objectName: "presencePingSwitch"
            width: parent.width
            visible: PresenceSettings.enabled
            title: page.texts.presencePing
            icon: "speed"
            subtitle: page.texts.presencePingNote
            value: PresenceSettings.showPing
            onChanged: function (v) {
                PresenceSettings.showPing = v;
            }
        }
    }

    QSection {
        title: page.texts.notices
    }
    Column {
        spacing: 8
        QSwitchTile {
            width: parent.width
            title: page.texts.notifyConnection
            icon: "tethering"
            subtitle: page.texts.notifyConnectionNote
            value: AppPreferences.notifyConnection
            onChanged: function (v) {
                Settings.setPreference("notifyConnection", v);
            }
        }
        QSwitchTile {
            width: parent.width
            title: page.texts.notifyAccount
            icon: "megaphone"
            subtitle: page.texts.notifyAccountNote
            value: AppPreferences.notifyAccount
            onChanged: function (v) {
                Settings.setPreference("notifyAccount", v);
            }
        }
    }

    QSection {
        title: page.texts.diagnostics
        subtitle: page.texts.diagnosticsNote
    }
    QCard {
        objectName: "diagnosticsCard"
        insets: 16
        // Gaps between the items' bounds: rows 8 apart, the advice and the
        // crash note 12 below what precedes them, the button 16.
        ColumnLayout {
            width: parent.width
            spacing: 0
            Repeater {
                model: Settings.facts
                Row {
                    // qmllint disable unqualified
                    required property var modelData
                    required property int index
                    objectName: "fact"
                    Layout.fillWidth: true
                    Layout.topMargin: index > 0 ? 8 : 0
                    spacing: 12
                    QText {
                        id: factLabel
                        text: parent.modelData.label
                        textStyle: AppTheme.text.bodyMedium.withColor(page.colors.textSecondary)
                    }
                    // The value fills the rest, left-aligned.
                    QText {
                        objectName: "factValue"
                        width: parent.width - factLabel.width - 12
                        text: parent.modelData.value
                        LayoutMirroring.enabled: false
                        horizontalAlignment: Text.AlignLeft
                        textStyle: AppTheme.text.bodyMedium.withColor(parent.modelData.danger ? page.colors.danger : page.colors.text)
                    }
                    // qmllint enable unqualified
                }
            }
            QText {
                objectName: "diagnosticsAdvice"
                visible: Settings.advice.length > 0
                Layout.fillWidth: true
                Layout.topMargin: 12
                wrapMode: Text.Wrap
                text: Settings.advice
                textStyle: AppTheme.text.bodySmall.withColor(page.colors.textSecondary)
            }
            Rectangle {
                objectName: "crashNote"
                visible: Settings.crashText.length > 0
                Layout.fillWidth: true
                Layout.topMargin: 12
                implicitHeight: crashColumn.implicitHeight + 24
                radius: 14
                color: AppTheme.alpha(page.colors.danger, 0.06)
                border.width: 1
                border.color: AppTheme.alpha(page.colors.danger, 0.22)
                Column {
                    id: crashColumn
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 8
                    Item {
                        width: parent.width
                        height: clearButton.implicitHeight
                        QGlyph {
                            id: crashGlyph
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            name: "crash"
                            size: 16
                            color: page.colors.danger
                        }
                        QText {
                            anchors.left: crashGlyph.right
                            anchors.leftMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: page.texts.crashTitle
                            textStyle: AppTheme.text.titleSmall.withColor(page.colors.danger)
                        }
                        QButton {
                            id: clearButton
                            anchors.right: parent.right
                            variant: "text"
                            expand: false
                            label: page.texts.crashClear
                            run: function () {
                                Settings.clearCrash();
                            }
                        }
                    }
                    Flickable {
                        width: parent.width
                        height: Math.min(140, crashBody.implicitHeight)
                        contentHeight: crashBody.implicitHeight
                        clip: true
                        Text {
                            id: crashBody
                            width: parent.width
                            LayoutMirroring.enabled: false
                            horizontalAlignment: Text.AlignLeft
                            textFormat: Text.PlainText
                            wrapMode: Text.WrapAnywhere
                            font: Mono.on(AppTheme.text.bodySmall).font
                            lineHeight: 1.5
                            color: page.colors.textSecondary
                            text: Settings.crashText
                        }
                    }
                }
            }
            QButton {
                objectName: "copyReportButton"
                // At the start side, as every card's content.
                Layout.alignment: Qt.AlignLeft
                Layout.topMargin: 16
                variant: "outlined"
                expand: false
                icon.name: "copy"
                label: page.texts.copyReport
                run: function () {
                    Settings.copyReport();
                }
            }
        }
    }

    QSection {
        title: page.texts.about
    }
    QCard {
        insets: 16
        Column {
            objectName: "aboutColumn"
            width: parent.width
            // Full width: the texts start at the right, as in every card.
            QText {
                width: parent.width
                text: "Quelbor DNS"
                textStyle: AppTheme.text.titleMedium
            }
            QText {
                width: parent.width
                text: Settings.versionText
                textStyle: AppTheme.text.bodyMedium.withColor(page.colors.textSecondary)
            }
            // The licences of the icon sets and the typeface, read only when asked for.
            QText {
                objectName: "noticesToggle"
                anchors.left: parent.left
                topPadding: 8
                text: notices.active ? page.texts.licencesHide : page.texts.licencesShow
                textStyle: AppTheme.text.bodyMedium.withColor(page.colors.accent)
                activeFocusOnTab: true
                Accessible.role: Accessible.Link
                Accessible.name: text
                Accessible.focusable: true
                Accessible.onPressAction: notices.active = !notices.active
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                        event.accepted = true;
                        notices.active = !notices.active;
                    }
                }
                TapHandler {
                    onTapped: notices.active = !notices.active
                }
            }
            Loader {
                id: notices
                active: false
                width: parent.width
                sourceComponent: QText {
                    // qmllint disable unqualified
                    width: notices.width
                    topPadding: 8
                    text: Kit.thirdPartyNotices()
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    textStyle: AppTheme.text.bodySmall.withColor(page.colors.textSecondary)
                    // qmllint enable unqualified
                }
            }
        }
    }

    SocialIconRow {
    }
}
