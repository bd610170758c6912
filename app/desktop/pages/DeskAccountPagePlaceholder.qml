import QtQuick
import Quelbor.App

// Placeholder until its feature builds the real DeskAccountPage; the sign-out
// card is the account feature's own.
ScreenPlaceholder {
    title: "DeskAccountPage"

    SignOutCard {
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottomMargin: 48
        width: Math.min(480, parent.width - 48)
    }
}
