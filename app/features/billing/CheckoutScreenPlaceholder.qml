import QtQuick
import Quelbor.App

// Placeholder until its feature builds the real CheckoutScreen.
ScreenPlaceholder {
    title: "CheckoutScreen"
    property int planId: 0
    property string period: "monthly"
    detail: planId + " / " + period
}
