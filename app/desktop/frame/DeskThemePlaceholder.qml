pragma Singleton
import QtQuick
import Quelbor.Kit

// Stands in for the desktop themes until the desktop shell lays its own
// palette over the base themes: the base themes themselves.
QtObject {
    readonly property var light: AppTheme.light
    readonly property var dark: AppTheme.dark
}
