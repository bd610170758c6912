import QtQuick
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// The latency in whole milliseconds in a pill tinted by how good it is; it
// cross-fades only when the value crosses into another 10 ms step. Nothing
// (no height) without a latency.
Item {
    id: root
    property bool hasLatency: false
    property int milliseconds: 0

    readonly property var colors: AppPaletteContext.colors
    // The value shown follows `milliseconds`, except while a fade holds the
    // old one until the pill is out of sight.
    property int heldMs: 0
    property bool holding: false
    readonly property int shownMs: holding ? heldMs : milliseconds
    property int lastMs: 0

    implicitWidth: pill.width
    implicitHeight: hasLatency ? 12 + pill.height : 0
    visible: hasLatency

    Component.onCompleted: lastMs = milliseconds
    onMillisecondsChanged: {
        if (Home.pingStepCrossed(lastMs, milliseconds) && !Motion.stillness) {
            if (!holding) {
                heldMs = lastMs;
                holding = true;
            }
            fade.restart();
        }
        lastMs = milliseconds;
    }
    SequentialAnimation {
        id: fade
        NumberAnimation {
            target: pill
            property: "opacity"
            to: 0
            duration: Motion.of(100)
            easing.type: Easing.OutCubic
        }
        ScriptAction {
            script: root.holding = false // qmllint disable type
        }
        NumberAnimation {
            target: pill
            property: "opacity"
            to: 1
            duration: Motion.of(100)
            easing.type: Easing.OutCubic
        }
    }

    Rectangle {
        id: pill
        objectName: "pingPill"
        readonly property string tone: Home.pingTone(root.shownMs)
        readonly property color toneColor: root.colors.tone(tone)
        anchors.horizontalCenter: parent.horizontalCenter
        y: 12
        width: row.implicitWidth + 24
        height: row.implicitHeight + 10
        radius: height / 2
        color: AppTheme.alpha(toneColor, 0.10)
        border.width: 1
        border.color: AppTheme.alpha(toneColor, 0.28)
        Behavior on width  {
            NumberAnimation {
                duration: Motion.of(200)
                easing.type: Easing.OutCubic
            }
        }
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 4
            HomeIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "bolt"
                size: 14
                color: pill.toneColor
            }
            QText {
                objectName: "pingPillText"
                anchors.verticalCenter: parent.verticalCenter
                text: Home.pingText(root.shownMs)
                textStyle: AppTheme.text.labelMedium
                color: pill.toneColor
            }
        }
    }
}
