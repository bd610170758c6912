import QtQuick
import Quelbor.App

// Placeholder until its feature builds the real ConsolesScreen.
ScreenPlaceholder {
    title: "ConsolesScreen"
}
