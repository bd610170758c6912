import QtQuick
import Quelbor.App

// Placeholder until its feature builds the real NotificationsScreen.
ScreenPlaceholder {
    title: "NotificationsScreen"
}
