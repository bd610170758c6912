import QtQuick
import QtQuick.Layouts
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// The route feature's card on the compact home screen, placed by type (no
// properties needed): a bar with the route's state that leads to the route
// screen, with the exit pill under it; on a window at least 760 wide a pair of
// cards, the DNS connection and the route with its switch.
Item {
    id: root
    objectName: "kestrivonCard"

    readonly property var colors: AppPaletteContext.colors
    readonly property KestrivonCardModel card: KestrivonCardModel {
    }
    readonly property real windowWidth: Window.window ? Window.window.width : width
    readonly property bool wide: card.isWide(windowWidth)

    implicitWidth: 360
    implicitHeight: wide ? pair.y + pair.implicitHeight : narrow.y + narrow.implicitHeight

    Component.onCompleted: card.start()

    // The narrow form: the bar, then the pill.
    Column {
        id: narrow
        objectName: "cardBar"
        visible: !root.wide
        x: 16
        y: 8
        width: root.width - 32
        spacing: 0

        QPressable {
            id: bar
            objectName: "routeBar"
            width: parent.width
            height: 44
            pressScale: 0.975
            haptic: true
            semanticLabel: KestrivonTexts.route
            tap: () => root.card.openRoute()
            Rectangle {
                anchors.fill: parent
                radius: 10
                color: AppTheme.alpha(root.colors.surface, 0.55)
                border.width: 1
                border.color: root.colors.border
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    spacing: 8
                    QGlyph {
                        name: "bolt"
                        size: 18
                        color: AppPaletteContext.colors.route
                    }
                    Rectangle {
                        objectName: "stateDot"
                        implicitWidth: 8
                        implicitHeight: 8
                        radius: 4
                        color: AppPaletteContext.colors.tone(root.card.stateTone)
                    }
                    QText {
                        objectName: "stateText"
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        textStyle: AppTheme.text.bodyMedium.withWeight(600)
                        text: root.card.stateText
                    }
                    QChevron {
                    }
                }
            }
        }
        KestrivonExitPill {
            id: pill
            width: parent.width
        }
    }

    // The wide form: two cards of one size, then the pill.
    Column {
        id: pair
        objectName: "cardPair"
        visible: root.wide
        x: 16
        y: 12
        width: root.width - 32

        RowLayout {
            id: cards
            width: parent.width
            spacing: 12
            KestrivonHalfCard {
                objectName: "dnsCard"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                icon: "dns"
                title: KestrivonTexts.dnsTitle
                stateText: root.card.dnsText
                stateTone: root.card.dnsTone
                foot: KestrivonTexts.dnsFoot
            }
            KestrivonHalfCard {
                objectName: "routeCard"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                icon: "bolt"
                title: KestrivonTexts.route
                stateText: root.card.routeText
                stateTone: root.card.routeTone
                foot: root.card.routeFoot
                tap: () => root.card.openRoute()
                trailing: root.card.routeHasSwitch ? routeSwitch : chevron // qmllint disable type
            }
        }
        KestrivonExitPill {
            id: pairPill
            width: parent.width
        }
    }

    QSwitch {
        id: routeSwitch
        objectName: "routeCardSwitch"
        visible: root.wide && root.card.routeHasSwitch
        checked: root.card.routeEnabled
        enabled: !root.card.switching
        Accessible.name: KestrivonTexts.route
        onToggled: {
            const wanted = checked;
            checked = Qt.binding(() => root.card.routeEnabled);
            root.card.setRouteEnabled(wanted);
        }
    }
    QChevron {
        id: chevron
        visible: root.wide && !root.card.routeHasSwitch
    }
}
