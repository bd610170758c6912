import QtQuick
import Quelbor.App

// Placeholder until its feature builds the real ReferralScreen.
ScreenPlaceholder {
    title: "ReferralScreen"
}
