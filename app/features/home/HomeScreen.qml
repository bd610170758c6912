import QtQuick
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// The compact home: over the connection's glow, one always-scrollable column
// of the header, the shortcuts, the route card, the first-use checklist and
// the community invitation, then a block filling the rest of the view with
// the connect button, the connection's state, the live figures (or what a
// connection gives) and the network strip.
Item {
    id: root
    objectName: "homeScreen"

    readonly property var colors: AppPaletteContext.colors

    ConnectionBackdrop {
        objectName: "connectionBackdrop"
        anchors.fill: parent
        phase: Home.phase

        Flickable {
            id: flick
            objectName: "homeScroll"
            anchors.fill: parent
            contentWidth: width
            contentHeight: column.height
            // Scrolls (and bounces) also when everything fits.
            boundsBehavior: Flickable.DragAndOvershootBounds
            flickableDirection: Flickable.VerticalFlick
            clip: true

            Column {
                id: column
                width: flick.width

                Column {
                    id: top
                    width: parent.width
                    QEntrance {
                        width: parent.width
                        index: 0
                        HomeHeader {
                        }
                    }
                    QEntrance {
                        width: parent.width
                        index: 1
                        HomeShortcuts {
                        }
                    }
                    // The route feature's card, the activation checklist and the
                    // community invitation; each hides itself when it has nothing to say.
                    QEntrance {
                        width: parent.width
                        index: 1
                        Item {
                            objectName: "routeCardSlot"
                            width: parent.width
                            implicitHeight: routeCard.visible ? routeCard.implicitHeight : 0
                            KestrivonCard {
                                id: routeCard
                                width: parent.width
                            }
                        }
                    }
                    QEntrance {
                        width: parent.width
                        index: 2
                        Item {
                            objectName: "checklistSlot"
                            width: parent.width
                            implicitHeight: checklistCard.visible ? checklistCard.implicitHeight : 0
                            ActivationCard {
                                id: checklistCard
                                width: parent.width
                            }
                        }
                    }
                    QEntrance {
                        width: parent.width
                        index: 2
                        Item {
                            objectName: "inviteSlot"
                            width: parent.width
                            implicitHeight: inviteCard.visible ? inviteCard.implicitHeight : 0
                            CommunityInviteCard {
                                id: inviteCard
                                width: parent.width
                            }
                        }
                    }
                }

                Item {
                    id: block
                    readonly property real fixedHeight: button.height + status.height + figures.height + strip.height + (strip.visible ? 12 : 0)
                    readonly property real spare: Math.max(0, height - 24 - fixedHeight)
                    width: parent.width
                    height: Math.max(flick.height - top.height, fixedHeight + 24 + 32)

                    Column {
                        x: 16
                        y: 12
                        width: parent.width - 32

                        Item {
                            width: 1
                            height: block.spare * 3 / 7
                        }
                        QEntrance {
                            id: button
                            width: parent.width
                            index: 3
                            offset: 0.02
                            Item {
                                implicitHeight: 208
                                ConnectButton {
                                    objectName: "connectButton"
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    phase: Home.phase
                                    size: 208
                                    tap: () => Home.toggle()
                                }
                            }
                        }
                        QEntrance {
                            id: status
                            width: parent.width
                            index: 4
                            Item {
                                implicitHeight: panel.implicitHeight + 16
                                StatusPanel {
                                    id: panel
                                    y: 16
                                    width: parent.width
                                }
                            }
                        }
                        Item {
                            width: 1
                            height: block.spare * 4 / 7
                        }
                        QEntrance {
                            id: figures
                            width: parent.width
                            index: 5
                            FiguresArea {
                            }
                        }
                        Item {
                            width: 1
                            height: strip.visible ? 12 : 0
                        }
                        IdentityStrip {
                            id: strip
                            width: parent.width
                        }
                    }
                }
            }
        }
    }

    // The live figures while connected, else the resting panel; a change
    // cross-fades and resizes from the top centre.
    component FiguresArea: Item {
        id: area
        readonly property Item shown: Home.connected ? stats : resting
        implicitHeight: shown.implicitHeight
        clip: true
        Behavior on implicitHeight  {
            NumberAnimation {
                duration: Motion.of(320)
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.emphasized
            }
        }
        Loader {
            id: statsLoader
            width: parent.width
            active: Home.connected
            opacity: Home.connected ? 1 : 0
            Behavior on opacity  {
                NumberAnimation {
                    duration: Motion.of(320)
                }
            }
            sourceComponent: SessionStats {
                objectName: "sessionStats"
            }
        }
        RestingPanel {
            id: resting
            objectName: "restingPanel"
            width: parent.width
            opacity: Home.connected ? 0 : 1
            visible: opacity > 0
            Behavior on opacity  {
                NumberAnimation {
                    duration: Motion.of(320)
                }
            }
        }
        readonly property Item stats: statsLoader.item ? statsLoader.item : resting // qmllint disable type
    }
}
