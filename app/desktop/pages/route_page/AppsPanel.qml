import QtQuick
import Quelbor.Kit
import Quelbor.Desk
import Quelbor.Features

// The wide card of the route page: which applications use the route. The
// heading with the mode switch, the note of the last hand-over, the search,
// the filters and the grid of tiles (a keyed model: a choice changes its
// tile in place, a search or filter adds and removes tiles).
DeskCard {
    id: panel

    required property RoutePageModel rp
    readonly property routePageTexts tx: rp.texts
    readonly property color route: AppPaletteContext.colors.route
    readonly property bool listed: rp.appsState === "list"

    objectName: "routeAppsPanel"
    Column {
        id: panelColumn
        width: parent.width
        spacing: 14

        CardHeading {
            width: parent.width
            icon: "devices"
            color: panel.route
            title: panel.tx.appsTitle
            subtitle: panel.rp.panelSubtitle
            trailing: DeskSegments {
                objectName: "routeModeSwitch"
                selected: panel.rp.mode
                labels: panel.tx.modes
                segmentWidth: 108
                accent: panel.route
                onChanged: index => panel.rp.chooseMode(index)
            }
        }

        Item {
            objectName: "routeAppliedNote"
            width: parent.width
            clip: true
            height: panel.rp.appliedNote.shown ? appliedPill.implicitHeight : 0 // qmllint disable type
            visible: height > 0
            Behavior on height  {
                NumberAnimation {
                    duration: Motion.of(250)
                }
            }
            DeskPill {
                id: appliedPill
                anchors.left: parent.left
                label: panel.rp.appliedNote.text || "" // qmllint disable type
                icon: panel.rp.appliedNote.ok ? "check" : "clock" // qmllint disable type
                color: panel.rp.appliedNote.ok ? panel.route : panel.colors.info // qmllint disable type
            }
        }

        // Every change of the text filters the grid.
        QSearchField {
            objectName: "routeSearchField"
            width: parent.width
            fill: DeskTheme.look.fill
            ringColor: panel.route
            ringDuration: 150
            selectionColor: AppTheme.alpha(panel.route, 0.35)
            placeholderText: panel.tx.searchHint
            onTextChanged: panel.rp.setQuery(text)
        }

        Flow {
            objectName: "routeFilters"
            width: parent.width
            spacing: 8
            Repeater {
                // By count, so a new label (the chosen count) changes its chip in place.
                model: panel.rp.chips.length
                RouteChip {
                    // qmllint disable unqualified
                    required property int index
                    objectName: "routeFilter" + index
                    label: panel.rp.chips[index] ?? ""
                    tint: panel.route
                    selected: panel.rp.filter === index
                    onPicked: panel.rp.setFilter(index)
                    // qmllint enable unqualified
                }
            }
        }

        Item {
            objectName: "routeAppsLoading"
            visible: panel.rp.appsState === "loading"
            width: parent.width
            height: visible ? 220 : 0
            QSpinner {
                anchors.centerIn: parent
                width: 28
                height: 28
                color: panel.route
                strokeWidth: 3
            }
        }

        Column {
            objectName: "routeAppsFailed"
            visible: panel.rp.appsState === "failed"
            width: parent.width
            spacing: 10
            QText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: panel.tx.appsFailed
                textStyle: AppTheme.text.bodyMedium.withSize(14).withColor(panel.colors.textSecondary)
            }
            DeskButton {
                anchors.horizontalCenter: parent.horizontalCenter
                icon: "refresh"
                label: panel.tx.retry
                run: function () {
                    panel.rp.retryApps();
                }
            }
        }

        Column {
            objectName: "routeAppsEmpty"
            visible: panel.listed && panel.rp.tileModel.count === 0
            width: parent.width
            spacing: 8
            topPadding: 20
            bottomPadding: 20
            QGlyph {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 36
                height: 36
                size: 36
                name: "search"
                color: panel.colors.textMuted
            }
            QText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: panel.rp.emptyText
                textStyle: AppTheme.text.bodyMedium.withSize(14).withColor(panel.colors.textMuted)
            }
        }

        Flow {
            id: grid
            objectName: "routeAppsGrid"
            visible: panel.listed && panel.rp.tileModel.count > 0
            width: parent.width
            spacing: 10
            readonly property real tileWidth: panel.rp.tileWidth(width)
            Repeater {
                objectName: "routeAppsRepeater"
                model: panel.rp.tileModel
                RouteAppTile {
                    // qmllint disable unqualified
                    rp: panel.rp
                    width: grid.tileWidth
                    // qmllint enable unqualified
                }
            }
        }
    }
}
