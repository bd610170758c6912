import QtQuick
import QtQuick.Templates as T
import Quelbor.Kit
import Quelbor.Desk

// A desktop pop-up menu on the solid floating surface, corners of 8 and a
// hairline. Fill it with DeskMenuItem entries.
T.Menu {
    id: root

    readonly property var colors: AppPaletteContext.colors
    padding: 4
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, implicitContentHeight + topPadding + bottomPadding)
    delegate: DeskMenuItem {
    }

    contentItem: ListView {
        implicitHeight: contentHeight
        implicitWidth: {
            let w = 160;
            for (let i = 0; i < count; ++i) {
                const it = itemAtIndex(i);
                if (it)
                    w = Math.max(w, it.implicitWidth);
            }
            return w;
        }
        model: root.contentModel
        interactive: false
        clip: true
        currentIndex: root.currentIndex
    }
    background: Rectangle {
        radius: DeskTheme.look.menuRadius
        color: DeskTheme.look.solidSurface
        border.width: 1
        border.color: root.colors.border
        QShadow {
            cornerRadius: DeskTheme.look.menuRadius
            shadows: Shadows.floating(AppTheme.isDark)
        }
    }
}
