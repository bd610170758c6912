import QtQuick
import Quelbor.App

// Placeholder until its feature builds the real KestrivonScreen.
ScreenPlaceholder {
    title: "KestrivonScreen"
}
