import QtQuick
import Quelbor.App
import Quelbor.Kit
import Quelbor.Core
import Quelbor.Desk
import Quelbor.Features

// The services branch: the plan banner, the category tabs beside the search
// field, then per category its heading with the count and a grid of tiles.
// What is in view is decided by ServicesPageModel.
DeskPage {
    id: root
    objectName: "deskServicesPage"

    readonly property var colors: AppPaletteContext.colors

    title: pageModel.texts.title
    subtitle: pageModel.texts.subtitle
    refresh: () => pageModel.refresh()
    actions: [
        DeskButton {
            objectName: "servicesFilters"
            label: root.pageModel.texts.filters
            leading: Component {
                DeskPageIcon {
                    name: "filter"
                }
            }
            run: () => AppRouter.push("/services/filters")
        }
    ]

    readonly property ServicesPageModel pageModel: ServicesPageModel {
        controller: Services
    }
    Component.onCompleted: Services.ensureLoaded()

    AsyncView {
        value: Services.value
        onRetry: Services.refreshNow()
        loading: Component {
            SkeletonList {
                count: 4
                blockHeight: 72
            }
        }
        delegate: Component {
            // qmllint disable unqualified
            Column {
                property var payload
                spacing: 18

                ServicePlanBanner {
                    width: parent.width
                }

                Item {
                    width: parent.width
                    height: Math.max(pivot.height, search.height)
                    Pivot {
                        id: pivot
                        anchors.left: parent.left
                        anchors.right: search.left
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        items: pageModel.pivotItems
                        selected: pageModel.tab
                        onChosen: index => pageModel.setTab(index)
                    }
                    // 38 px, the accent border while focused.
                    QSearchField {
                        id: search
                        objectName: "servicesSearch"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 260
                        height: 38
                        cornerRadius: 8
                        fill: DeskTheme.look.fill
                        ringWidth: 1.6
                        glyphSize: 16
                        glyphGap: 8
                        selectionColor: AppTheme.alpha(root.colors.accent, 0.3)
                        placeholderText: root.pageModel.texts.search
                        onTextEdited: pageModel.setSearch(text)
                    }
                }

                Column {
                    objectName: "servicesEmpty"
                    visible: pageModel.nothingFound
                    width: parent.width
                    topPadding: 60
                    bottomPadding: 60
                    spacing: 12
                    DeskPageIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "search"
                        size: 40
                        color: root.colors.textMuted
                    }
                    QText {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: pageModel.emptyText
                        textStyle: AppTheme.text.bodyLarge.withColor(root.colors.textSecondary)
                    }
                }

                Repeater {
                    model: pageModel.sectionModel
                    delegate: Column {
                        id: section
                        required property var entry
                        width: parent ? parent.width : 0
                        spacing: 12
                        // The heading at the start: the full width, so that it reads from the right.
                        Row {
                            width: parent.width
                            spacing: 10
                            QText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: section.entry.name
                                textStyle: AppTheme.text.titleMedium.withSize(17).withWeight(700).withColor(root.colors.text)
                            }
                            ServiceCategoryCount {
                                anchors.verticalCenter: parent.verticalCenter
                                category: Services.revision >= 0 ? Services.categoryCount(section.entry.key) : ({})
                            }
                        }
                        ServiceGrid {
                            width: parent.width
                            ids: section.entry.ids
                        }
                    }
                }
            }
            // qmllint enable unqualified
        }
    }

    // The category tabs: a horizontally scrolling strip, "all" first.
    component Pivot: Flickable {
        // qmllint disable unqualified
        id: strip
        property var items: []
        property int selected: 0
        signal chosen(int index)
        height: 42
        contentWidth: tabs.width
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        // Right to left the strip starts at its right edge, also when it scrolls.
        readonly property bool rtl: LayoutMirroring.enabled
        function toStart() {
            contentX = rtl ? Math.max(0, contentWidth - width) : 0;
        }
        onContentWidthChanged: toStart()
        onWidthChanged: toStart()
        Row {
            id: tabs
            width: Math.max(implicitWidth, strip.width)
            height: strip.height
            spacing: 4
            Repeater {
                model: strip.items
                delegate: Item {
                    id: tab
                    required property var modelData
                    required property int index
                    readonly property bool current: index === strip.selected
                    objectName: "servicesTab-" + index
                    width: label.implicitWidth + 28
                    height: strip.height
                    activeFocusOnTab: true
                    Accessible.role: Accessible.PageTab
                    Accessible.name: tab.modelData
                    Accessible.selected: tab.current
                    Accessible.focusable: true
                    Accessible.onPressAction: strip.chosen(tab.index)
                    Keys.onPressed: event => {
                        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                            event.accepted = true;
                            strip.chosen(tab.index);
                        }
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 8
                        color: hover.hovered ? DeskTheme.look.fill : "transparent"
                    }
                    QText {
                        id: label
                        anchors.centerIn: parent
                        anchors.verticalCenterOffset: -2
                        text: tab.modelData
                        textStyle: AppTheme.text.labelLarge.withSize(14).withWeight(tab.current ? 700 : 500).withColor(tab.current ? root.colors.text : root.colors.textSecondary)
                        Behavior on color  {
                            ColorAnimation {
                                duration: Motion.of(180)
                            }
                        }
                    }
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 3
                        height: 3
                        radius: 1.5
                        width: tab.current ? 22 : 0
                        color: root.colors.accent
                        Behavior on width  {
                            NumberAnimation {
                                duration: Motion.of(320)
                                easing.type: Easing.BezierSpline
                                easing.bezierCurve: [0.34, 1.24, 0.64, 1.0, 1, 1]
                            }
                        }
                    }
                    Hover {
                        id: hover
                        anchors.fill: parent
                        cursor: Qt.PointingHandCursor
                        tap: () => strip.chosen(tab.index)
                    }
                }
            }
        }
        // qmllint enable unqualified
    }

    // Rows of tiles, 2 to 6 columns by the width, 12 px apart; a row is as tall as its tallest tile.
    component ServiceGrid: Column {
        // qmllint disable unqualified
        id: grid
        property var ids: []
        readonly property int columns: pageModel.columnsFor(width)
        readonly property real cellWidth: (width - (columns - 1) * 12) / columns
        spacing: 12
        Repeater {
            model: pageModel.rowsOf(grid.ids, grid.columns)
            delegate: Row {
                id: row
                required property var modelData
                // The grid's width, so that the cells start at the reading start.
                width: grid.width
                readonly property real tallest: {
                    let h = 0;
                    for (let i = 0; i < cells.count; ++i) {
                        const c = cells.itemAt(i);
                        if (c)
                            h = Math.max(h, c.tile.implicitHeight);
                    }
                    return h;
                }
                spacing: 12
                Repeater {
                    id: cells
                    model: row.modelData
                    delegate: Lift {
                        required property var modelData
                        width: grid.cellWidth
                        height: row.tallest
                        serviceId: modelData
                    }
                }
            }
        }
        // qmllint enable unqualified
    }

    // A tile that slides up by 2.5% of its height while the pointer is over it.
    component Lift: Item {
        id: lift
        property int serviceId: 0
        objectName: "serviceTile-" + serviceId
        readonly property alias tile: tile
        HoverHandler {
            id: over
        }
        ServiceTile {
            id: tile
            width: parent.width
            height: parent.height
            y: over.hovered && !Motion.stillness ? -0.025 * height : 0
            serviceId: lift.serviceId
            Behavior on y  {
                NumberAnimation {
                    duration: Motion.of(200)
                    easing.type: Easing.OutCubic
                }
            }
        }
    }
}
