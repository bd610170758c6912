import QtQuick
import Quelbor.App

// Placeholder until its feature builds the real AddressesScreen.
ScreenPlaceholder {
    title: "AddressesScreen"
}
