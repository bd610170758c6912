import QtQuick
import Quelbor.Features

// Shows a payment flow's sheets while they are open: the top-up sheet, then
// the tracker. When the page goes, so does the flow: nothing waits for
// sheets that are no longer there.
Item {
    id: root

    property PaymentFlow flow: null

    TopupSheet {
        id: topup
        model: root.flow ? root.flow.topup : null
        onModelChanged: if (model)
            open()
        else
            close()
    }
    PaymentTrackerSheet {
        id: tracker
        model: root.flow ? root.flow.tracker : null
        onModelChanged: if (model)
            open()
        else
            close()
    }
    Component.onCompleted: {
        if (topup.model)
            topup.open();
        if (tracker.model)
            tracker.open();
    }
    Component.onDestruction: if (root.flow)
        root.flow.abandon()
}
