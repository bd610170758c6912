import QtQuick
import Quelbor.Kit

// Stands in for the sign-in brand frame: a brand panel beside the child page.
Item {
    id: frame

    property string childPage: ""
    property string childTitle: ""

    Rectangle {
        id: brand
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        width: parent.width * 0.4
        color: AppTheme.alpha(AppPaletteContext.colors.brand, 0.08)
        QText {
            anchors.centerIn: parent
            textStyle: AppTheme.text.headlineMedium
            text: "Quelbor DNS"
        }
    }
    Loader {
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: brand.left
        source: frame.childPage.length > 0 ? "qrc:/qt/qml/Quelbor/App/" + frame.childPage : ""
    }
}
