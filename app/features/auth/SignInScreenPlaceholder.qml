import QtQuick
import Quelbor.App

// Placeholder until its feature builds the real SignInScreen.
ScreenPlaceholder {
    title: "SignInScreen"
}
