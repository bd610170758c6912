import QtQuick
import Quelbor.App

// Placeholder until its feature builds the real InvoiceDetailScreen.
ScreenPlaceholder {
    title: "InvoiceDetailScreen"
    property int invoiceId: 0
    detail: "#" + invoiceId
}
