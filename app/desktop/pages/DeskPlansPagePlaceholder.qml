import QtQuick
import Quelbor.App

// Placeholder until its feature builds the real DeskPlansPage.
ScreenPlaceholder {
    title: "DeskPlansPage"
}
