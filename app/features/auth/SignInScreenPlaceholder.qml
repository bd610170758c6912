import QtQuick
import Quelbor.Kit
import Quelbor.Features
import Quelbor.App

// Placeholder until the auth feature builds the real SignInScreen; development
// builds offer the demo account so the rest of the application can be reached.
ScreenPlaceholder {
    title: "SignInScreen"
    detail: DevSignIn.error

    QButton {
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottomMargin: 48
        visible: DevSignIn.available
        enabled: !DevSignIn.busy
        expand: false
        label: "ورود با حساب نمایشی"
        run: function () { DevSignIn.signIn() }
    }
}
