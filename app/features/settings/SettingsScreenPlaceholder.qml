import QtQuick
import Quelbor.App

// Placeholder until its feature builds the real SettingsScreen.
ScreenPlaceholder {
    title: "SettingsScreen"
}
