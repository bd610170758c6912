import QtQuick
import Quelbor.Kit

// The logo tile.
DiagonalTile {
    id: root
    property real size: 56

    implicitWidth: size
    implicitHeight: size
    radius: size >= 56 ? 20 : 14
    from: AppTheme.isDark ? AppTheme.alpha(AppPaletteContext.colors.brand, 0.22) : AppPaletteContext.colors.markTile
    to: AppTheme.isDark ? AppTheme.alpha(AppPaletteContext.colors.brand, 0.04) : AppTheme.dark.palette.colors.surface
    borderColor: AppTheme.alpha(AppPaletteContext.colors.brand, AppTheme.isDark ? 0.28 : 0.35)

    Image {
        anchors.fill: parent
        anchors.margins: root.size * 0.17
        source: "qrc:/quelbor/kit/images/logo.png"
        sourceSize.width: Math.round(width * 2)
        sourceSize.height: Math.round(height * 2)
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
    }
}
