import QtQuick
import Quelbor.App

// Placeholder until its feature builds the real InvoicesScreen.
ScreenPlaceholder {
    title: "InvoicesScreen"
}
