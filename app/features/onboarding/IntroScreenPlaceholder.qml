import QtQuick
import Quelbor.Kit
import Quelbor.Features
import Quelbor.App

// Placeholder until the onboarding feature builds the real IntroScreen; its
// skip already finishes the introduction so the entry flow can be walked.
ScreenPlaceholder {
    title: "IntroScreen"

    QButton {
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottomMargin: 48
        expand: false
        variant: "text"
        label: "رد کردن"
        run: function () { Intro.finishDetached() }
    }
}
