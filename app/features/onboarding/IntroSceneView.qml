import QtQuick
import Quelbor.Kit
import Quelbor.Features

// One scene of the introduction at loop position `t` (0.18 when not active),
// centred in a box 232 px high.
Item {
    id: root

    property string scene: "reach"
    property real t: 0
    property bool active: true
    readonly property real time: IntroModel.sceneTime(t, active, Motion.stillness)
    readonly property var colors: AppPaletteContext.colors

    implicitHeight: 232

    // reach: rings around a disc with a bolt.
    Item {
        visible: root.scene === "reach"
        anchors.centerIn: parent
        width: 200
        height: 200
        Repeater {
            model: 3
            Rectangle {
                // qmllint disable unqualified
                readonly property var r: IntroModel.ring(model.index, root.time, 100)
                anchors.centerIn: parent
                width: r.radius * 2
                height: width
                radius: width / 2
                color: "transparent"
                border.width: r.stroke
                border.color: AppTheme.alpha(root.colors.accent, r.opacity)
                // qmllint enable unqualified
            }
        }
        Rectangle {
            anchors.centerIn: parent
            width: 78
            height: 78
            radius: 39
            color: root.colors.surface
            border.width: 1.4
            border.color: AppTheme.alpha(root.colors.accent, 0.32)
            QGlyph {
                anchors.centerIn: parent
                name: "bolt"
                size: 36
                color: root.colors.accent
            }
        }
    }

    // free: the basic tier glowing over the optional subscription.
    Column {
        visible: root.scene === "free"
        anchors.centerIn: parent
        width: 244
        spacing: 12
        Repeater {
            model: 2
            Rectangle {
                // qmllint disable unqualified
                readonly property bool highlighted: model.index === 0
                readonly property real glow: highlighted ? IntroModel.glow(root.time) : 0
                width: parent.width
                height: 64
                radius: 20
                color: root.colors.surface
                border.width: highlighted ? 1.4 : 1
                border.color: highlighted ? AppTheme.alpha(root.colors.accent, 0.3 + 0.38 * glow) : root.colors.border
                Row {
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    spacing: 10
                    QGlyph {
                        anchors.verticalCenter: parent.verticalCenter
                        name: highlighted ? "check" : "premium"
                        size: 22
                        color: highlighted ? root.colors.accent : root.colors.textMuted
                    }
                    QText {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 32 - value.implicitWidth - 20
                        textStyle: AppTheme.text.bodyMedium.withColor(highlighted ? root.colors.text : root.colors.textSecondary)
                        text: highlighted ? IntroModel.texts.basicTier : IntroModel.texts.paidTier
                    }
                    QText {
                        id: value
                        anchors.verticalCenter: parent.verticalCenter
                        textStyle: AppTheme.text.titleMedium.withColor(highlighted ? root.colors.accent : root.colors.textMuted)
                        text: highlighted ? IntroModel.texts.basicValue : IntroModel.texts.paidValue
                    }
                }
                // qmllint enable unqualified
            }
        }
    }

    // control: four service rows switching on one after another.
    Column {
        visible: root.scene === "control"
        anchors.centerIn: parent
        width: 250
        spacing: 8
        Repeater {
            model: IntroModel.texts.rows
            Rectangle {
                // qmllint disable unqualified
                id: serviceRow
                readonly property bool on: IntroModel.controlRowOn(model.index, root.time)
                width: parent.width
                height: 46
                radius: 14
                color: root.colors.surface
                border.width: 1
                border.color: on ? AppTheme.alpha(root.colors.accent, 0.38) : root.colors.border
                Behavior on border.color  {
                    ColorAnimation {
                        duration: Motion.of(200)
                        easing.type: Easing.BezierSpline
                        easing.bezierCurve: Motion.easeOutCubic
                    }
                }
                QText {
                    anchors.left: parent.left
                    anchors.leftMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    textStyle: AppTheme.text.bodyMedium
                    text: modelData
                }
                Rectangle {
                    id: track
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    width: 30
                    height: 17
                    radius: 9
                    color: parent.on ? root.colors.brand : root.colors.surfaceRaised
                    border.width: parent.on ? 0 : 1
                    border.color: root.colors.border
                    Rectangle {
                        width: 12
                        height: 12
                        radius: 6
                        y: 2.5
                        x: serviceRow.on ? 2.5 : track.width - 12 - 2.5
                        color: serviceRow.on ? root.colors.onBrand : root.colors.textMuted
                        Behavior on x  {
                            NumberAnimation {
                                duration: Motion.of(200)
                            }
                        }
                    }
                }
                // qmllint enable unqualified
            }
        }
    }

    // oneTap: the power disc with its widening ring.
    Item {
        visible: root.scene === "oneTap"
        anchors.centerIn: parent
        width: 200
        height: 200
        readonly property real e: IntroModel.easeOut(root.time)
        Rectangle {
            anchors.centerIn: parent
            width: 120 + 74 * parent.e
            height: width
            radius: width / 2
            color: "transparent"
            border.width: 1.6
            border.color: AppTheme.alpha(root.colors.accent, (1 - parent.e) * 0.38)
        }
        Rectangle {
            anchors.centerIn: parent
            width: 116 + 8
            height: width
            radius: width / 2
            color: AppTheme.alpha(root.colors.brand, 0.14)
        }
        Rectangle {
            anchors.centerIn: parent
            width: 116
            height: 116
            radius: 58
            color: root.colors.brand
            QGlyph {
                anchors.centerIn: parent
                name: "power"
                size: 52
                color: root.colors.onBrand
            }
        }
    }
}
