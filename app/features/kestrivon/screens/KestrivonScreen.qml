import QtQuick
import QtQuick.Layouts
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// The route feature's own screen of the compact layout: what it does, its
// switch, the month's volume with an extra pack, the exit server, the
// supported games, this connection's numbers, the kill switch, the small
// packets and the way to the applications.
QListPage {
    id: root
    objectName: "kestrivonScreen"
    title: KestrivonTexts.route
    refresh: () => screen.refresh()

    readonly property var colors: AppPaletteContext.colors
    readonly property KestrivonScreenModel screen: KestrivonScreenModel {
        shown: root.visible
        onSnack: (tone, text) => {
            if (tone === "success")
                QSnack.showDone(root, text);
            else if (tone === "failure")
                QSnack.showProblem(root, text);
            else
                QSnack.showNote(root, text);
        }
    }
    Component.onCompleted: screen.start()

    // A gap between rows, and a row that takes no room while it is hidden.
    component Gap: Item {
        property real size: 12
        implicitHeight: size
    }
    component Shown: Item {
        property bool when: true
        default property alias content: holder.data
        visible: when
        implicitHeight: when ? holder.implicitHeight : 0
        Column {
            id: holder
            width: parent.width
        }
    }

    QText {
        objectName: "intro"
        wrapMode: Text.Wrap
        textStyle: AppTheme.text.bodyMedium.withColor(root.colors.textSecondary)
        // 1.7 times the type's size, as the text asks for.
        lineHeightMode: Text.FixedHeight
        lineHeight: Math.round(textStyle.size * 1.7)
        text: KestrivonTexts.screenIntro
    }
    Gap {
        size: 16
    }
    QSwitchTile {
        objectName: "routeSwitch"
        title: KestrivonTexts.route
        subtitle: root.screen.masterSubtitle
        icon: "bolt"
        value: root.screen.routeEnabled
        busy: root.screen.switching
        onChanged: on => root.screen.setRouteEnabled(on)
    }
    Gap {
    }
    AsyncView {
        objectName: "monthView"
        value: root.screen.status
        onRetry: root.screen.refresh()
        loading: Component {
            SkeletonList {
                count: 1
                blockHeight: 132
            }
        }
        delegate: Component {
            // qmllint disable unqualified
            KestrivonMonthCard {
                screen: root.screen
            }
            // qmllint enable unqualified
        }
    }
    Gap {
    }
    KestrivonExitCard {
    }
    Shown {
        objectName: "supported"
        when: root.screen.supported.length > 0
        Gap {
        }
        QText {
            textStyle: AppTheme.text.bodySmall.withColor(root.colors.textSecondary)
            text: KestrivonTexts.supported
        }
        Gap {
            size: 8
        }
        Flow {
            width: parent.width
            spacing: 8
            // 4 between the lines, 8 across.
            Repeater {
                model: root.screen.supported
                delegate: Item {
                    // qmllint disable unqualified
                    required property string modelData
                    implicitWidth: chip.implicitWidth
                    implicitHeight: chip.implicitHeight + 4
                    QChip {
                        id: chip
                        label: modelData
                        color: AppPaletteContext.colors.route
                    }
                    // qmllint enable unqualified
                }
            }
        }
    }
    Shown {
        objectName: "live"
        when: root.screen.live.rows !== undefined // qmllint disable type
        QSection {
            width: parent.width
            title: KestrivonTexts.thisConnection
            subtitle: KestrivonTexts.thisConnectionNote
        }
        QCard {
            width: parent.width
            Column {
                spacing: 10
                QText {
                    width: parent.width
                    textStyle: AppTheme.text.bodySmall.withColor(root.colors.textSecondary)
                    text: root.screen.live.rates || "" // qmllint disable type
                }
                Repeater {
                    model: root.screen.live.rows || [] // qmllint disable type
                    delegate: RowLayout {
                        // qmllint disable unqualified
                        required property var modelData
                        width: parent ? parent.width : 0
                        QText {
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                            text: modelData.name
                        }
                        QText {
                            textStyle: AppTheme.text.bodyMedium.withColor(root.colors.textSecondary)
                            text: modelData.bytes
                        }
                        // qmllint enable unqualified
                    }
                }
            }
        }
    }
    QSection {
        title: KestrivonTexts.settings
    }
    QSwitchTile {
        objectName: "killSwitch"
        title: KestrivonTexts.killSwitch
        subtitle: KestrivonTexts.killSwitchNote
        icon: "shield"
        value: root.screen.killSwitch
        onChanged: on => root.screen.setKillSwitch(on)
    }
    Gap {
        size: 8
    }
    QSwitchTile {
        objectName: "smallPackets"
        title: KestrivonTexts.smallPackets
        subtitle: KestrivonTexts.smallPacketsNote
        icon: "wifi"
        value: root.screen.smallPackets
        onChanged: on => root.screen.setSmallPackets(on)
    }
    Shown {
        when: root.screen.showApps
        Gap {
            size: 8
        }
        QCard {
            objectName: "appsCard"
            width: parent.width
            insets: 16
            semanticLabel: KestrivonTexts.apps
            tap: () => root.screen.openApps()
            RowLayout {
                spacing: 12
                Rectangle {
                    implicitWidth: 38
                    implicitHeight: 38
                    radius: 14
                    color: AppTheme.alpha(AppPaletteContext.colors.route, 0.14)
                    QGlyph {
                        anchors.centerIn: parent
                        name: "apps"
                        size: 19
                        color: AppPaletteContext.colors.route
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    QText {
                        Layout.fillWidth: true
                        textStyle: AppTheme.text.titleSmall
                        text: KestrivonTexts.apps
                    }
                    QText {
                        objectName: "appsSubtitle"
                        Layout.fillWidth: true
                        textStyle: AppTheme.text.bodySmall.withColor(root.colors.textSecondary)
                        text: root.screen.appsSubtitle
                    }
                }
                QChevron {
                }
            }
        }
    }
}
