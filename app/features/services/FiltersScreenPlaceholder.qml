import QtQuick
import Quelbor.App

// Placeholder until its feature builds the real FiltersScreen.
ScreenPlaceholder {
    title: "FiltersScreen"
}
