import QtQuick
import QtQuick.Templates as T
import Quelbor.Kit

// A refreshable list page: an app bar titled `title` with `actions` and the
// refresh button, and a scrolling column of the page's children (entering one
// after another when `animate`). Pull-to-refresh, F5, Ctrl+R and the button
// share one guard. Under a QPageLayout it is as wide as the layout allows
// (860, 36 px sides, start-aligned); elsewhere at most `maxWidth`, centred.
// A `footer` (an answer box, say) sits under the list across the page's width;
// scrollToEnd(ms, curve) moves the list to its end.
QRefresh {
    id: root
    objectName: "listPage"

    property string title: ""
    default property list<Item> items
    property list<Item> actions
    property Item floatingActionButton: null
    property real bottomSpace: 32
    property real maxWidth: 560
    property bool animate: true
    property bool refreshable: true
    property Item footer: null

    readonly property var pageLayout: QPageLayout.maybeOf
    readonly property real contentMaxWidth: pageLayout ? pageLayout.maxWidth : maxWidth
    readonly property real sideSpacing: pageLayout ? pageLayout.gutter : 16
    readonly property var colors: AppPaletteContext.colors
    // In the desktop shell the page paints what its layout says (nothing:
    // the backdrop shows) and titles in the layout's style.
    readonly property color pageFill: pageLayout ? pageLayout.pageBackground : colors.background

    Rectangle {
        objectName: "pageBackground"
        anchors.fill: parent
        color: root.pageFill
        visible: color.a > 0
    }

    // The app bar. On its own: a 56 px bar, the title centred, the actions at
    // the end. In the desktop shell it is the desktop page's header: the title
    // at the start of the content column, 26 px from the top, the actions at
    // the column's end, 22 px above the first child.
    Rectangle {
        id: appBar
        objectName: "appBar"
        readonly property bool header: root.pageLayout !== null
        readonly property real headerTop: 26
        width: parent.width
        height: header ? headerTop + Math.max(titleText.implicitHeight, actionRow.height) + 10 : 56
        color: root.pageFill
        z: 2
        // The content column's span (x is not mirrored: the list's own x already is).
        Item {
            id: columnSpan
            x: list.x
            width: list.width
            height: parent.height
        }
        QText {
            id: titleText
            objectName: "appBarTitle"
            anchors.centerIn: appBar.header ? undefined : parent
            anchors.left: appBar.header ? columnSpan.left : undefined
            anchors.top: appBar.header ? parent.top : undefined
            anchors.topMargin: appBar.header ? appBar.headerTop : 0
            width: Math.min(implicitWidth, appBar.header ? columnSpan.width - actionRow.width - 8 : parent.width - 2 * (actionRow.width + 16))
            elide: Text.ElideRight
            textStyle: root.pageLayout && root.pageLayout.titleStyle ? root.pageLayout.titleStyle : AppTheme.text.headlineSmall
            text: root.title
        }
        Row {
            id: actionRow
            anchors.verticalCenter: appBar.header ? titleText.verticalCenter : parent.verticalCenter
            anchors.right: appBar.header ? columnSpan.right : parent.right
            anchors.rightMargin: appBar.header ? 0 : 8
            spacing: 4
            layoutDirection: Qt.RightToLeft
            Repeater {
                model: root.actions.length
                Item {
                    // qmllint disable unqualified
                    // A hidden action leaves no gap.
                    width: root.actions[model.index].visible ? root.actions[model.index].implicitWidth : 0
                    height: root.actions[model.index].implicitHeight
                    Component.onCompleted: root.actions[model.index].parent = this
                    // qmllint enable unqualified
                }
            }
            QRefreshAction {
                objectName: "refreshAction"
                visible: root.refreshable
                busy: root.busy
                run: () => root.run()
            }
        }
    }

    Flickable {
        id: flick
        objectName: "listScroll"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: footerSlot.top
        contentWidth: width
        contentHeight: Math.max(height + 1, list.implicitHeight + 12 + root.bottomSpace)
        boundsBehavior: Flickable.DragOverBounds
        flickableDirection: Flickable.VerticalFlick
        clip: true
        // In the desktop shell its scroll bar (the kit's lists have none).
        T.ScrollBar.vertical: root._scrollBar
        readonly property real pull: Math.max(0, -contentY)
        onDragEnded: if (pull >= 64 && root.refreshable)
            root.run()
        // Content that is still being laid out keeps the list at its end,
        // until the user moves it.
        onContentHeightChanged: if (root._pinnedToEnd)
            root._followEnd()
        onMovementStarted: root._pinnedToEnd = false

        QEntranceColumn {
            id: list
            objectName: "listColumn"
            y: 12
            width: Math.min(root.contentMaxWidth, flick.width - 2 * root.sideSpacing)
            // Centred on its own; start-aligned (right in right-to-left) under a layout.
            x: root.pageLayout ? (root.LayoutMirroring.enabled || Application.layoutDirection === Qt.RightToLeft ? flick.width - root.sideSpacing - width : root.sideSpacing) : (flick.width - width) / 2
            animate: root.animate
            items: root.items // qmllint disable type
        }
    }

    Item {
        id: footerSlot
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: root.footer ? root.footer.implicitHeight : 0
        z: 2
    }
    onFooterChanged: if (footer) {
        footer.parent = footerSlot;
        footer.width = Qt.binding(() => footerSlot.width);
    }

    NumberAnimation {
        id: toEnd
        target: flick
        property: "contentY"
        easing.type: Easing.BezierSpline
    }
    // `ms` 0 jumps; the caller picks the duration (through Motion) and the curve.
    function scrollToEnd(ms, curve) {
        toEnd.duration = ms;
        toEnd.easing.bezierCurve = curve;
        _pinnedToEnd = true;
        toEnd.stop();
        _followEnd();
    }
    property bool _pinnedToEnd: false
    // Made once the page knows its layout; the list places it at its side.
    readonly property T.ScrollBar _scrollBar: pageLayout && pageLayout.scrollBar ? pageLayout.scrollBar.createObject(flick, {
            "objectName": "listScrollBar"
        }) : null
    function _followEnd() {
        const end = Math.max(0, flick.contentHeight - flick.height);
        if (toEnd.duration <= 0) {
            flick.contentY = end;
            return;
        }
        if (toEnd.running && toEnd.to === end)
            return;
        toEnd.stop();
        toEnd.to = end;
        toEnd.start();
    }

    // The pull indicator, shown while pulling and while a refresh runs.
    QSpinner {
        objectName: "pullIndicator"
        anchors.horizontalCenter: parent.horizontalCenter
        y: appBar.height + Math.min(flick.pull, 72) / 2 - height / 2 + 8
        width: 24
        height: 24
        strokeWidth: 2.5
        color: root.colors.accent
        opacity: root.busy ? 1 : Math.min(1, flick.pull / 64)
        visible: opacity > 0
    }

    Item {
        id: fabSlot
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        width: root.floatingActionButton ? root.floatingActionButton.implicitWidth : 0
        height: root.floatingActionButton ? root.floatingActionButton.implicitHeight : 0
        z: 3
    }
    onFloatingActionButtonChanged: if (floatingActionButton)
        floatingActionButton.parent = fabSlot
}
