import QtQuick
import Quelbor.Kit

// Shows an asyncValue: its data (with the stale banner above when a failure
// followed it), the loading view on the first load, or ErrorView.
// `delegate` builds the data view; give it a `property var payload` to
// receive the data.
Item {
    id: root

    property asyncValue value
    property Component delegate: null
    property Component loading: null
    signal retry

    readonly property string view: value.view

    width: parent ? parent.width : implicitWidth
    implicitHeight: column.implicitHeight

    component StaleBanner: Rectangle {
        id: banner
        signal retry
        readonly property var colors: AppPaletteContext.colors
        implicitHeight: Math.max(row.implicitHeight, 16) + 16
        radius: 14
        color: AppTheme.alpha(colors.warning, 0.10)
        Row {
            id: row
            // 12 on the left, 8 elsewhere.
            anchors.fill: parent
            anchors.leftMargin: LayoutMirroring.enabled ? 8 : 12
            anchors.rightMargin: LayoutMirroring.enabled ? 12 : 8
            anchors.topMargin: 8
            anchors.bottomMargin: 8
            spacing: 8
            QGlyph {
                anchors.verticalCenter: parent.verticalCenter
                name: "cloud-off"
                size: 16
                color: banner.colors.warning
            }
            QText {
                anchors.verticalCenter: parent.verticalCenter
                width: row.width - 24 - retryButton.width - 8
                wrapMode: Text.Wrap
                textStyle: AppTheme.text.bodySmall.withColor(banner.colors.warning)
                text: KitTexts.staleNote
            }
            QButton {
                id: retryButton
                anchors.verticalCenter: parent.verticalCenter
                variant: "text"
                expand: false
                label: KitTexts.retry
                run: () => banner.retry()
            }
        }
    }

    Column {
        id: column
        width: root.width
        spacing: 0

        StaleBanner {
            objectName: "staleBanner"
            width: parent.width
            visible: root.view === "stale"
            onRetry: root.retry()
        }
        Item {
            width: 1
            height: 12
            visible: root.view === "stale"
        }

        Item {
            id: dataSlot
            objectName: "dataView"
            readonly property bool wanted: root.view === "data" || root.view === "stale"
            property Item item: null
            // The data the view shows: the value's last data. A value without
            // data (dropped at sign-out) hides the view; the view, until it is
            // gone, keeps reading what it had.
            property var held
            function hold() {
                if (root.value.data !== undefined)
                    held = root.value.data;
            }
            width: parent.width
            height: item ? item.height : 0
            visible: wanted
            // The data view gets its `payload` before its first binding runs.
            function sync() {
                if (wanted && !item && root.delegate) {
                    hold();
                    item = root.delegate.createObject(dataSlot, {
                            "payload": root.value.data
                        });
                    if (item) {
                        item.payload = Qt.binding(() => dataSlot.held);
                        item.width = Qt.binding(() => dataSlot.width);
                    }
                } else if (!wanted && item) {
                    item.destroy();
                    item = null;
                }
            }
            onWantedChanged: sync()
            Component.onCompleted: sync()
            Connections {
                target: root
                function onValueChanged() {
                    dataSlot.hold();
                }
                function onDelegateChanged() {
                    if (dataSlot.item) {
                        dataSlot.item.destroy();
                        dataSlot.item = null;
                    }
                    dataSlot.sync();
                }
            }
        }
        Loader {
            objectName: "loadingView"
            width: parent.width
            active: root.view === "loading"
            visible: active
            sourceComponent: root.loading ? root.loading : defaultLoading
        }
        ErrorView {
            objectName: "errorView"
            width: parent.width
            visible: root.view === "error"
            error: root.value.error
            onRetry: root.retry()
        }
    }

    Component {
        id: defaultLoading
        SkeletonList {
            count: 3
            blockHeight: 76
        }
    }
}
