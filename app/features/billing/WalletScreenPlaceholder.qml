import QtQuick
import Quelbor.App

// Placeholder until its feature builds the real WalletScreen.
ScreenPlaceholder {
    title: "WalletScreen"
}
