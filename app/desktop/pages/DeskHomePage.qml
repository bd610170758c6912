import QtQuick
import Quelbor.Kit
import Quelbor.Desk
import Quelbor.Features
import Quelbor.App

// The home branch: the greeting, the first-use checklist, the connection hero
// and five summary cards in a grid chosen by the width the page gives them.
DeskPage {
    id: page
    objectName: "deskHomePage"

    title: DeskHome.title
    subtitle: DeskHome.subtitle
    refresh: () => new Promise(resolve => {
            const done = () => {
                DeskHome.refreshed.disconnect(done);
                resolve();
            };
            DeskHome.refreshed.connect(done);
            DeskHome.refresh();
        })

    Component.onCompleted: DeskHome.watch()
    Component.onDestruction: DeskHome.unwatch()

    // The activation checklist is placed here; it hides itself when nothing is left.
    Item {
        objectName: "activationSlot"
        width: parent ? parent.width : 0
        implicitHeight: checklist.visible && checklist.implicitHeight > 0 ? checklist.implicitHeight + 16 : 0
        ActivationCard {
            id: checklist
            width: parent.width
        }
        // Why the route that the hero's switch turned on did not start.
        Connections {
            target: DeskHome
            function onSnack(tone, text) {
                QSnack.showNote(page, text);
            }
        }
    }

    Item {
        id: grid
        objectName: "homeGrid"

        readonly property int mode: DeskHome.gridFor(width)
        readonly property real gap: 16
        readonly property bool rtl: LayoutMirroring.enabled
        // Column widths of the wide arrangement (8:4) and of its lower pair (3:2).
        readonly property real leftWidth: (width - gap) * 8 / 12
        readonly property real rightWidth: width - gap - leftWidth
        readonly property real liveWide: (leftWidth - gap) * 3 / 5
        readonly property real half: (width - gap) / 2

        // x from the reading start.
        function at(x, w) {
            return rtl ? width - x - w : x;
        }

        implicitHeight: Math.max(live.y + live.height, network.y + network.height, services.y + services.height)

        HomeHero {
            id: hero
            width: grid.mode === 2 ? grid.leftWidth : grid.width
            x: grid.at(0, width)
            y: 0
            pickExit: () => exitPicker.open(page.Window.window ? page.Window.window.width : page.width)
        }
        HomePlanCard {
            id: plan
            width: grid.mode === 2 ? grid.rightWidth : grid.mode === 1 ? grid.half : grid.width
            x: grid.at(grid.mode === 2 ? grid.leftWidth + grid.gap : 0, width)
            y: grid.mode === 2 ? 0 : hero.height + grid.gap
        }
        HomeQuotaCard {
            id: quota
            width: plan.width
            x: grid.at(grid.mode === 2 ? grid.leftWidth + grid.gap : grid.mode === 1 ? grid.half + grid.gap : 0, width)
            y: grid.mode === 1 ? plan.y : plan.y + plan.height + grid.gap
        }
        HomeLiveCard {
            id: live
            width: grid.mode === 2 ? grid.liveWide : grid.width
            x: grid.at(0, width)
            y: grid.mode === 2 ? hero.height + grid.gap : grid.mode === 1 ? Math.max(plan.y + plan.height, quota.y + quota.height) + grid.gap : quota.y + quota.height + grid.gap
        }
        NetworkCard {
            id: network
            width: grid.mode === 2 ? grid.leftWidth - grid.gap - grid.liveWide : grid.mode === 1 ? grid.half : grid.width
            x: grid.at(grid.mode === 2 ? grid.liveWide + grid.gap : 0, width)
            y: grid.mode === 2 ? live.y : live.y + live.height + grid.gap
        }
        ServicesCard {
            id: services
            width: grid.mode === 2 ? grid.rightWidth : grid.mode === 1 ? grid.half : grid.width
            x: grid.at(grid.mode === 2 ? grid.leftWidth + grid.gap : grid.mode === 1 ? grid.half + grid.gap : 0, width)
            y: grid.mode === 2 ? quota.y + quota.height + grid.gap : grid.mode === 1 ? network.y : network.y + network.height + grid.gap
        }
    }

    HomeExitPicker {
        id: exitPicker
        implicitHeight: 0
    }
}
