import QtQuick
import QtQuick.Layouts
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// The network this computer is on and whether the account has it registered,
// with a retry when registering it may still work. Hidden while not connected
// and nothing is known of the network.
Rectangle {
    id: root
    objectName: "identityStrip"
    readonly property var colors: AppPaletteContext.colors
    readonly property color tone: Home.stripTone === "success" ? colors.success : Home.stripTone === "info" ? colors.info : colors.accent

    visible: Home.stripShown
    implicitHeight: visible ? row.implicitHeight + 24 : 0
    radius: 20
    color: AppTheme.alpha(colors.surface, 0.62)
    border.width: 1
    border.color: colors.border

    // A tinted disc with the phase's icon; a spinning icon finishes its turn
    // (easing in) before it rests.
    component PhaseIcon: Rectangle {
        // qmllint disable unqualified
        id: disc
        property string icon: ""
        property color tint: root.colors.accent
        property bool spinning: false
        width: 38
        height: 38
        radius: 19
        color: AppTheme.alpha(tint, 0.12)
        border.width: 1
        border.color: AppTheme.alpha(tint, 0.22)
        HomeIcon {
            id: glyph
            anchors.centerIn: parent
            name: disc.icon
            size: 18
            color: disc.tint
        }
        RotationAnimation {
            id: turn
            target: glyph
            from: 0
            to: 360
            duration: 1400
            loops: Animation.Infinite
            running: false
        }
        RotationAnimation {
            id: finish
            target: glyph
            to: 360
            easing.type: Easing.InCubic
            onFinished: glyph.rotation = 0
        }
        function sync() {
            if (spinning && !Motion.stillness) {
                finish.stop();
                if (!turn.running)
                    turn.start();
                // Unseen, the turn stands where it is.
                turn.paused = !disc.Seen.seen;
            } else if (turn.running) {
                turn.paused = false;
                turn.stop();
                finish.from = glyph.rotation;
                finish.duration = Motion.of(Math.max(1, 1400 * (360 - glyph.rotation) / 360));
                finish.start();
            }
        }
        onSpinningChanged: sync()
        Component.onCompleted: sync()
        Seen.onSeenChanged: sync()
        Connections {
            target: Motion
            function onStillnessChanged() {
                disc.sync();
            }
        }
        // qmllint enable unqualified
    }

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.margins: 12
        spacing: 12
        PhaseIcon {
            icon: Home.stripIcon
            tint: root.tone
            spinning: Home.stripSpinning
        }
        Column {
            Layout.fillWidth: true
            spacing: 2
            QText {
                width: parent.width
                text: Home.stripText
                textStyle: AppTheme.text.labelLarge
            }
            QText {
                objectName: "identitySubtitle"
                width: parent.width
                wrapMode: Text.Wrap
                text: Home.stripSubtitle
                textStyle: AppTheme.text.bodySmall
                color: root.colors.textSecondary
            }
        }
        QButton {
            objectName: "identityRetry"
            visible: Home.canRetry
            label: Home.texts.retry
            variant: "text"
            expand: false
            run: () => Home.retryRegistration()
        }
    }
}
