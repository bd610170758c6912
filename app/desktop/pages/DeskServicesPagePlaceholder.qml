import QtQuick
import Quelbor.App

// Placeholder until its feature builds the real DeskServicesPage.
ScreenPlaceholder {
    title: "DeskServicesPage"
}
