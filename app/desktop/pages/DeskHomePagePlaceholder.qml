import QtQuick
import Quelbor.App

// Placeholder until its feature builds the real DeskHomePage.
ScreenPlaceholder {
    title: "DeskHomePage"
}
