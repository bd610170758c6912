import QtQuick
import Quelbor.App

// Placeholder until its feature builds the real DeskRoutePage.
ScreenPlaceholder {
    title: "DeskRoutePage"
}
