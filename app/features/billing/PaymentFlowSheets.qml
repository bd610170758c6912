import QtQuick
import Quelbor.Features

// Shows a payment flow's sheets while they are open: the top-up sheet, then
// the tracker.
Item {
    id: root

    property PaymentFlow flow: null

    TopupSheet {
        id: topup
        model: root.flow ? root.flow.topup : null
        onModelChanged: if (model) open()
    }
    PaymentTrackerSheet {
        id: tracker
        model: root.flow ? root.flow.tracker : null
        onModelChanged: if (model) open(); else close()
    }
    Component.onCompleted: {
        if (topup.model) topup.open()
        if (tracker.model) tracker.open()
    }
}
