import QtQuick
import Quelbor.App

// Placeholder until its feature builds the real DeskAccountPage.
ScreenPlaceholder {
    title: "DeskAccountPage"
}
