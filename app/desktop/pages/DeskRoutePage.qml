import QtQuick
import Quelbor.Kit
import Quelbor.Desk
import Quelbor.Core
import Quelbor.Features
import Quelbor.App

// The route branch: the master switch, the state banner (or the offer), the
// applications panel and the cards of the server, live traffic, month volume,
// settings and supported services (route_page/). The page's state lives in
// its model, which lives as long as the shell keeps the page.
DeskPage {
    id: page
    objectName: "deskRoutePage"

    readonly property RoutePageModel rp: RoutePageModel {
    }
    readonly property routePageTexts tx: rp.texts

    title: tx.title
    subtitle: tx.subtitle
    titleTrailing: RouteMasterSwitch {
        rp: page.rp
    }
    refresh: function () {
        rp.refresh();
    }

    Component.onCompleted: rp.start()

    // Not laid out: the page's signal handlers.
    Item {
        objectName: "routeHolder"
        implicitHeight: 0
        Connections {
            target: page.rp
            function onSnack(kind, text) {
                if (kind === "success")
                    QSnack.showDone(page, text);
                else if (kind === "failure")
                    QSnack.showProblem(page, text);
                else
                    QSnack.showNote(page, text);
            }
            function onWalletNeeded(path) {
                AppRouter.push(path);
            }
        }
    }

    RouteStatus {
        rp: page.rp
    }

    Item {
        implicitHeight: 16
    }

    Flow {
        id: cards
        objectName: "routeCards"
        readonly property bool wide: page.rp.twoColumns(width)
        spacing: 16
        height: implicitHeight

        AppsPanel {
            rp: page.rp
            visible: page.rp.eligible
            width: cards.wide ? (cards.width - 16) * 7 / 12 : cards.width
        }
        Column {
            objectName: "routeSideCards"
            width: !page.rp.eligible || !cards.wide ? cards.width : (cards.width - 16) * 5 / 12
            spacing: 16
            ServerCard {
                rp: page.rp
                visible: page.rp.eligible && page.rp.serverShown
                width: parent.width
            }
            RouteLiveCard {
                rp: page.rp
                visible: page.rp.eligible
                width: parent.width
            }
            QuotaCard {
                rp: page.rp
                visible: page.rp.eligible
                width: parent.width
            }
            SettingsCard {
                rp: page.rp
                visible: page.rp.eligible
                width: parent.width
            }
            RouteSupportedCard {
                rp: page.rp
                visible: page.rp.supported.length > 0
                width: parent.width
            }
        }
    }
}
