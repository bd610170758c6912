import QtQuick
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// What the connection is doing: the phase's title and detail (fading in from
// below on each phase change), the latency while connected, the fault's
// advice and the connection's notice.
Column {
    id: root
    readonly property var colors: AppPaletteContext.colors
    spacing: 0

    Item {
        id: pairBox
        width: root.width
        height: pair.implicitHeight
        clip: false

        Column {
            id: pair
            objectName: "statusPair"
            width: parent.width
            spacing: 4
            opacity: 1
            transform: Translate {
                id: slide
                y: 0
            }
            QText {
                objectName: "statusTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: Home.statusTitle
                textStyle: AppTheme.text.headlineMedium
                color: root.colors.tone(Home.statusTone)
            }
            QText {
                objectName: "statusDetail"
                width: parent.width
                visible: text !== ""
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: Home.statusDetail
                textStyle: AppTheme.text.bodyMedium
                color: root.colors.textSecondary
            }
        }

        Connections {
            target: Home
            property string last: Home.phase
            function onChanged() {
                if (Home.phase === last)
                    return;
                last = Home.phase;
                enter.stop();
                if (Motion.stillness)
                    return;
                enter.start();
            }
        }
        ParallelAnimation {
            id: enter
            NumberAnimation {
                target: pair
                property: "opacity"
                from: 0
                to: 1
                duration: Motion.of(200)
                easing.type: Easing.OutCubic
            }
            NumberAnimation {
                target: slide
                property: "y"
                from: pair.height * 0.24
                to: 0
                duration: Motion.of(200)
                easing.type: Easing.OutCubic
            }
        }
    }

    PingPill {
        width: root.width
        hasLatency: Home.hasLatency
        milliseconds: Home.latencyMs
    }

    Item {
        width: 1
        height: 16
        visible: Home.advice !== ""
    }
    InlineMessage {
        objectName: "statusAdvice"
        width: root.width
        visible: Home.advice !== ""
        message: Home.advice
        tone: "warning"
    }

    Item {
        width: 1
        height: 12
        visible: Home.notice !== ""
    }
    InlineMessage {
        objectName: "statusNotice"
        width: root.width
        visible: Home.notice !== ""
        message: Home.notice
        tone: "info"
    }
}
