import QtQuick
import QtQuick.Shapes
import Quelbor.Kit

// A sign-in step's head: the brand mark in its glow, the title and the line
// under it.
Column {
    id: header
    property string title: ""
    property string subtitle: ""
    readonly property var colors: AppPaletteContext.colors
    spacing: 8
    bottomPadding: 20
    Item {
        width: parent.width
        height: 168
        Shape {
            anchors.centerIn: parent
            width: 168
            height: 168
            ShapePath {
                strokeColor: "transparent"
                fillGradient: RadialGradient {
                    centerX: 84
                    centerY: 84
                    centerRadius: 84
                    focalX: 84
                    focalY: 84
                    GradientStop {
                        position: 0
                        color: AppTheme.alpha(header.colors.brand, 0.16)
                    }
                    GradientStop {
                        position: 0.55
                        color: AppTheme.alpha(header.colors.brand, 0.04)
                    }
                    GradientStop {
                        position: 1
                        color: AppTheme.alpha(header.colors.brand, 0)
                    }
                }
                PathAngleArc {
                    centerX: 84
                    centerY: 84
                    radiusX: 84
                    radiusY: 84
                    startAngle: 0
                    sweepAngle: 360
                }
            }
        }
        BrandMark {
            anchors.centerIn: parent
            size: 78
        }
    }
    QText {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textStyle: AppTheme.text.headlineSmall
        text: header.title
    }
    QText {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textStyle: AppTheme.text.bodyMedium.withColor(header.colors.textSecondary).withHeight(1.6)
        text: header.subtitle
    }
}
