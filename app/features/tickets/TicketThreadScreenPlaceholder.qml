import QtQuick
import Quelbor.App

// Placeholder until its feature builds the real TicketThreadScreen.
ScreenPlaceholder {
    title: "TicketThreadScreen"
    property int ticketId: 0
    detail: "#" + ticketId
}
