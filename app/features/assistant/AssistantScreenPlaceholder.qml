import QtQuick
import Quelbor.App

// Placeholder until its feature builds the real AssistantScreen.
ScreenPlaceholder {
    title: "AssistantScreen"
}
