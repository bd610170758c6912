import QtQuick
import Quelbor.App

// Placeholder until its feature builds the real TicketsScreen.
ScreenPlaceholder {
    title: "TicketsScreen"
}
