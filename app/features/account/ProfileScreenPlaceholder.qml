import QtQuick
import Quelbor.App

// Placeholder until its feature builds the real ProfileScreen.
ScreenPlaceholder {
    title: "ProfileScreen"
}
