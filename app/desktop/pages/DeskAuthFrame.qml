import QtQuick
import Quelbor.Kit
import Quelbor.Desk
import Quelbor.Features

// The frame of the signed-out entry screens: from 980 px of window width the
// screen stands in a 540 px column at the start side (right) and the brand
// panel fills the rest; narrower, the screen alone fills the window. Anchors
// are written left to right: the root view mirrors the layout.
Item {
    id: frame

    property string childPage: ""
    property string childTitle: ""

    readonly property real windowWidth: Window.window ? Window.window.width : width
    readonly property bool wide: IntroModel.showsBrand(windowWidth)
    readonly property var colors: AppPaletteContext.colors

    component Brand: Rectangle {
        // qmllint disable unqualified
        id: brand
        radius: 24
        border.width: 1
        border.color: AppPaletteContext.colors.border
        clip: true
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop {
                position: 0
                color: "transparent"
            }
            GradientStop {
                position: 0.6
                color: AppTheme.alpha(AppPaletteContext.colors.route, 0.05)
            }
            GradientStop {
                position: 1
                color: AppTheme.alpha(AppPaletteContext.colors.brand, AppTheme.isDark ? 0.10 : 0.18)
            }
        }
        // A second, vertical pass makes the gradient run diagonally.
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            gradient: Gradient {
                GradientStop {
                    position: 0
                    color: AppTheme.alpha(AppPaletteContext.colors.brand, AppTheme.isDark ? 0.05 : 0.08)
                }
                GradientStop {
                    position: 1
                    color: "transparent"
                }
            }
        }

        Flickable {
            id: scroll
            anchors.fill: parent
            contentWidth: width
            contentHeight: Math.max(height, content.implicitHeight + 96)
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: content
                x: 48
                width: scroll.width - 96
                y: Math.max(48, (scroll.contentHeight - implicitHeight) / 2)
                spacing: 18

                QEntrance {
                    index: 0
                    width: content.width
                    Item {
                        implicitHeight: orb.size
                        // Connected with the route on and no tap: it only shows its motion.
                        PowerOrb {
                            id: orb
                            anchors.left: parent.left
                            phase: "connected"
                            routed: true
                            size: IntroModel.orbSize(brand.height)
                            Accessible.ignored: true
                        }
                    }
                }
                QEntrance {
                    index: 1
                    width: content.width
                    QText {
                        textStyle: AppTheme.text.headlineMedium
                        text: IntroModel.texts.brandTitle
                    }
                }
                QEntrance {
                    index: 2
                    width: content.width
                    QText {
                        wrapMode: Text.Wrap
                        textStyle: AppTheme.text.bodyLarge.withColor(AppPaletteContext.colors.textSecondary)
                        text: IntroModel.texts.brandTagline
                    }
                }
                Repeater {
                    model: IntroModel.brandPoints.length
                    QEntrance {
                        id: entry
                        readonly property var modelData: IntroModel.brandPoints[model.index]
                        width: content.width
                        index: 3 + model.index
                        Row {
                            id: point
                            readonly property color tone: AppPaletteContext.colors.tone(entry.modelData.tone)
                            spacing: 14
                            Rectangle {
                                width: 44
                                height: 44
                                radius: 12
                                color: AppTheme.alpha(point.tone, 0.14)
                                border.width: 1
                                border.color: AppTheme.alpha(point.tone, 0.28)
                                QGlyph {
                                    anchors.centerIn: parent
                                    name: entry.modelData.icon
                                    size: 22
                                    color: point.tone
                                }
                            }
                            Column {
                                width: point.width - 58
                                spacing: 4
                                QText {
                                    width: parent.width
                                    textStyle: AppTheme.text.titleMedium
                                    text: entry.modelData.title
                                }
                                QText {
                                    width: parent.width
                                    wrapMode: Text.Wrap
                                    textStyle: AppTheme.text.bodyMedium.withColor(AppPaletteContext.colors.textSecondary)
                                    text: entry.modelData.body
                                }
                            }
                        }
                    }
                }
            }
        }
        // qmllint enable unqualified
    }

    Loader {
        id: screen
        objectName: "authFrameScreen"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        width: frame.wide ? 540 : frame.width
        source: frame.childPage.length > 0 ? "qrc:/qt/qml/Quelbor/App/" + frame.childPage : ""
        focus: true
    }
    Loader {
        objectName: "authFrameBrand"
        active: frame.wide
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: screen.right
        anchors.right: parent.right
        anchors.margins: 16
        anchors.leftMargin: 0
        sourceComponent: Brand {
        }
    }
}
