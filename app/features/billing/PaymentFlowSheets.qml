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
        // This visit of the page begins: steps asked for before it stay away.
        if (root.flow)
            root.flow.attach();
        if (topup.model)
            topup.open();
        if (tracker.model)
            tracker.open();
    }
    // Hidden (another branch, a page above it), the visit is over as well.
    onVisibleChanged: if (root.flow) {
        if (visible)
            root.flow.attach();
        else
            root.flow.abandon();
    }
    Component.onDestruction: if (root.flow)
        root.flow.abandon()
}
