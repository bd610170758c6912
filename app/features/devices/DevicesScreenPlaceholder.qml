import QtQuick
import Quelbor.App

// Placeholder until its feature builds the real DevicesScreen.
ScreenPlaceholder {
    title: "DevicesScreen"
}
