import QtQuick
import Quelbor.App

// Placeholder until its feature builds the real KestrivonAppsScreen.
ScreenPlaceholder {
    title: "KestrivonAppsScreen"
}
