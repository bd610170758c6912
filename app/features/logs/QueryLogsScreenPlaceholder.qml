import QtQuick
import Quelbor.App

// Placeholder until its feature builds the real QueryLogsScreen.
ScreenPlaceholder {
    title: "QueryLogsScreen"
}
