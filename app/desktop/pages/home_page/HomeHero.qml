import QtQuick
import Quelbor.Kit
import Quelbor.Desk
import Quelbor.Features
import Quelbor.App

// The hero of the home page: the power orb with the connection's state,
// figures and buttons, a hairline, and the feature lanes (smart DNS, the route
// with its switch, the route's exit server).
DeskCard {
    id: root

    readonly property var hero: DeskHome.hero
    readonly property var exitLane: DeskHome.exitLane
    readonly property color routeColor: colors.route
    readonly property var toggle: hero.toggleOffered ? (() => DeskHome.toggle()) : null
    // Opens the exit picker (the page owns it).
    property var pickExit: null

    objectName: "homeHero"
    tint: hero.tint === "" ? undefined : colors.tone(hero.tint)
    radius: 20
    horizontalInsets: 24
    verticalInsets: 22

    Column {
        spacing: 20

        Item {
            id: block
            objectName: "heroBlock"
            width: parent.width
            readonly property bool beside: DeskHome.orbBeside(width)
            readonly property bool rtl: LayoutMirroring.enabled
            implicitHeight: beside ? Math.max(orb.height, texts.implicitHeight) : orb.height + 16 + texts.implicitHeight

            PowerOrb {
                id: orb
                objectName: "deskHomeOrb"
                size: DeskHome.orbSize(block.width)
                phase: root.hero.orbPhase
                routed: root.hero.routed
                tap: root.toggle
                // Placed by hand: the orb stands at the reading start beside the texts, or centred above them.
                x: block.beside ? (block.rtl ? block.width - width : 0) : (block.width - width) / 2
                y: block.beside ? (block.height - height) / 2 : 0
            }

            Column {
                id: texts
                objectName: "heroTexts"
                width: block.beside ? block.width - orb.width - 32 : block.width
                x: block.beside && !block.rtl ? orb.width + 32 : 0
                y: block.beside ? (block.height - implicitHeight) / 2 : orb.height + 16
                spacing: 10

                Item {
                    width: parent.width
                    height: pill.implicitHeight
                    DeskPill {
                        id: pill
                        objectName: "heroPill"
                        anchors.left: parent.left
                        label: root.hero.pill
                        color: root.colors.tone(root.hero.pillTone)
                        pulse: root.hero.pillPulse
                    }
                }

                Item {
                    width: parent.width
                    height: title.implicitHeight
                    QText {
                        id: title
                        objectName: "heroTitle"
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: root.hero.title
                        textStyle: AppTheme.text.headlineSmall.withSize(30).withWeight(800).withHeight(1.25).withColor(root.colors.text)
                        property real rise: 0
                        transform: Translate {
                            y: title.rise * title.height / 5
                        }
                        onTextChanged: keyed.restart()
                        ParallelAnimation {
                            id: keyed
                            NumberAnimation {
                                target: title
                                property: "opacity"
                                from: 0
                                to: 1
                                duration: Motion.of(300)
                            }
                            NumberAnimation {
                                target: title
                                property: "rise"
                                from: 1
                                to: 0
                                duration: Motion.of(300)
                                easing.type: Easing.BezierSpline
                                easing.bezierCurve: Motion.easeOutCubic
                            }
                        }
                    }
                }

                QText {
                    objectName: "heroDetail"
                    width: parent.width
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    text: root.hero.detail
                    textFormat: Text.PlainText
                    textStyle: AppTheme.text.bodyMedium.withSize(14).withHeight(1.6).withColor(root.colors.textSecondary)
                }

                InlineMessage {
                    // The connection's notice: why Windows still asks us, or that
                    // nothing answers and what to do.
                    objectName: "heroNotice"
                    width: parent.width
                    message: root.hero.notice || ""
                    tone: root.hero.noticeTone || "info"
                }

                Item {
                    // Grows and collapses with the figures, anchored at the top start.
                    id: figuresBox
                    width: parent.width
                    clip: true
                    height: figures.active && figures.item ? Math.max(0, figures.item.height - 12) : 0 // qmllint disable type
                    visible: height > 0.5
                    Behavior on height  {
                        NumberAnimation {
                            duration: Motion.of(350)
                            easing.type: Easing.BezierSpline
                            easing.bezierCurve: Motion.easeOutCubic
                        }
                    }
                    Loader {
                        id: figures
                        width: parent.width
                        active: root.hero.figures
                        sourceComponent: Flow {
                            // qmllint disable unqualified
                            objectName: "heroFigures"
                            width: figuresBox.width
                            spacing: 32
                            // 12 between rows: each figure carries it below; the box leaves out the last.
                            Item {
                                width: ping.implicitWidth
                                height: ping.implicitHeight + 12
                                Figure {
                                    id: ping
                                    label: DeskHome.texts.ping
                                    value: root.hero.hasLatency ? root.hero.latency : undefined
                                    unit: "ms"
                                }
                            }
                            Item {
                                width: uptime.implicitWidth
                                height: uptime.implicitHeight + 12
                                Figure {
                                    id: uptime
                                    objectName: "heroUptime"
                                    label: DeskHome.texts.uptime
                                    text: DeskHome.uptimeText()
                                    // The clock lives only while connected (this figure exists only then).
                                    StepTimer {
                                        interval: 1000
                                        running: true
                                        triggeredOnStart: true
                                        onTriggered: uptime.text = DeskHome.uptimeText()
                                    }
                                }
                            }
                            Item {
                                width: answered.implicitWidth
                                height: answered.implicitHeight + 12
                                Figure {
                                    id: answered
                                    label: DeskHome.texts.answered
                                    value: root.hero.answered
                                }
                            }
                            Item {
                                width: blocked.implicitWidth
                                height: blocked.implicitHeight + 12
                                Figure {
                                    id: blocked
                                    label: DeskHome.texts.blocked
                                    value: root.hero.blocked
                                }
                            }
                            // qmllint enable unqualified
                        }
                    }
                }

                Flow {
                    width: parent.width
                    spacing: 10
                    DeskButton {
                        objectName: "heroMainButton"
                        large: true
                        label: root.hero.mainLabel
                        icon: "power"
                        kind: root.hero.mainKind
                        run: root.toggle
                        tooltip: "Ctrl + Enter"
                    }
                    DeskButton {
                        objectName: "heroRouteButton"
                        large: true
                        label: DeskHome.texts.route
                        icon: "bolt"
                        kind: DeskButtonKind.standard
                        run: () => DeskHome.go("/route")
                    }
                }
            }
        }

        Rectangle {
            width: parent.width
            height: 1
            color: root.colors.border
        }

        Item {
            id: lanes
            objectName: "heroLanes"
            width: parent.width
            readonly property bool side: DeskHome.lanesSideBySide(width)
            readonly property real topRow: side ? Math.max(dnsLane.implicitHeight, routeLane.implicitHeight) : dnsLane.implicitHeight + 10 + routeLane.implicitHeight
            implicitHeight: topRow + (exit.visible ? (side ? 12 : 10) + exit.implicitHeight : 0)

            HomeLane {
                id: dnsLane
                objectName: "dnsLane"
                anchors.left: parent.left
                width: lanes.side ? (lanes.width - 12) / 2 : lanes.width
                height: lanes.side ? lanes.topRow : implicitHeight
                icon: "shield"
                color: root.colors.accent
                title: DeskHome.texts.smartDns
                subtitle: DeskHome.dnsLane.subtitle // qmllint disable type
                active: DeskHome.dnsLane.active // qmllint disable type
            }
            HomeLane {
                id: routeLane
                objectName: "routeLane"
                anchors.right: parent.right
                y: lanes.side ? 0 : dnsLane.height + 10
                width: lanes.side ? (lanes.width - 12) / 2 : lanes.width
                height: lanes.side ? lanes.topRow : implicitHeight
                icon: "bolt"
                color: root.routeColor
                title: DeskHome.texts.route
                subtitle: DeskHome.routeLane.subtitle // qmllint disable type
                active: DeskHome.routeLane.active // qmllint disable type
                tap: () => DeskHome.go("/route")
                trailing: QSwitch {
                    objectName: "routeSwitch"
                    checked: DeskHome.routeEnabled
                    trackColor: root.routeColor
                    thumbColor: "white"
                    Accessible.name: DeskHome.texts.route
                    onToggled: {
                        DeskHome.setRoute(checked);
                        // The stored setting decides what the switch shows.
                        checked = Qt.binding(() => DeskHome.routeEnabled);
                    }
                }
            }
            HomeLane {
                id: exit
                objectName: "exitLane"
                visible: root.exitLane.shown
                y: lanes.topRow + (lanes.side ? 12 : 10)
                width: lanes.width
                color: root.routeColor
                title: DeskHome.texts.exitServer
                subtitle: root.exitLane.name
                active: false
                tap: () => {
                    if (typeof root.pickExit === "function")
                        root.pickExit();
                }
                leading: HomeExitMark {
                    automatic: root.exitLane.automatic
                    code: root.exitLane.code
                    size: 40
                }
                trailing: Row {
                    spacing: 10
                    HomeSignal {
                        visible: root.exitLane.pingLevel > 0
                        level: root.exitLane.pingLevel
                        color: root.colors.tone(root.exitLane.pingTone)
                        text: root.exitLane.ping
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    QGlyph {
                        name: "chevron-left"
                        size: 18
                        width: 18
                        height: 18
                        color: root.colors.textMuted
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }
    }
}
