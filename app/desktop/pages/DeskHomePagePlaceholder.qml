import QtQuick
import Quelbor.Kit
import Quelbor.Features
import Quelbor.App

// Placeholder until the desktop pages build the real DeskHomePage: the
// connection's phase, its counters and the power button.
ScreenPlaceholder {
    title: Engine.phaseText
    detail: (Engine.failed ? Engine.faultText + "\n" : "")
            + "پاسخ داده: " + Engine.answered + " · مسدود: " + Engine.blocked

    QButton {
        objectName: "deskHomeOrb"
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottomMargin: 48
        expand: false
        label: Engine.phase === "off" || Engine.phase === "failed" ? "اتصال" : "قطع اتصال"
        run: function () { Engine.toggle() }
    }
}
