import QtQuick
import Quelbor.Kit
import Quelbor.Features
import Quelbor.App

// Placeholder until the onboarding feature builds the real UpgradeWelcomeScreen;
// its continue action already acknowledges the notice.
ScreenPlaceholder {
    title: "UpgradeWelcomeScreen"

    QButton {
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottomMargin: 48
        expand: false
        label: "ادامه و ورود"
        run: function () { UpgradeNotice.acknowledgeDetached() }
    }
}
