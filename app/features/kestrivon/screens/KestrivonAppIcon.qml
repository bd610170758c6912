import QtQuick
import Quelbor.App
import Quelbor.Kit

// An application's icon at `size` (corners 26% of it), or its initial on its
// colour when there is no icon or it does not decode; the two cross-fade.
Item {
    id: root

    property string source: "" // a PNG as a data address, or ""
    property string initial: "?"
    property color tint: AppPaletteContext.colors.appTint
    property real size: 44

    readonly property bool showsImage: source !== "" && image.status === Image.Ready
    implicitWidth: size
    implicitHeight: size

    Rectangle {
        anchors.fill: parent
        radius: 0.26 * root.size
        opacity: root.showsImage ? 0 : 1
        Behavior on opacity  {
            NumberAnimation {
                duration: Motion.of(200)
            }
        }
        gradient: Gradient {
            GradientStop {
                position: 0
                color: root.tint
            }
            GradientStop {
                position: 1
                color: AppTheme.mix(root.tint, AppPaletteContext.colors.shade, 0.25)
            }
        }
        Text {
            anchors.centerIn: parent
            color: AppPaletteContext.colors.onAppTint
            font.family: AppTheme.text.bodyMedium.font.family
            font.pixelSize: 0.42 * root.size
            font.weight: Font.Bold
            textFormat: Text.PlainText
            text: root.initial
        }
    }
    Image {
        id: image
        anchors.fill: parent
        source: root.source
        sourceSize.width: Math.round(root.size * Screen.devicePixelRatio)
        sourceSize.height: Math.round(root.size * Screen.devicePixelRatio)
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        smooth: true
        visible: opacity > 0
        opacity: root.showsImage ? 1 : 0
        Behavior on opacity  {
            NumberAnimation {
                duration: Motion.of(200)
            }
        }
    }
}
