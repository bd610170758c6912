import QtQuick
import QtQuick.Templates as T
import Quelbor.Kit
import Quelbor.Desk

// The scaffold of a desktop page: transparent (the backdrop shows through), one
// scrolling column at most `maxWidth` wide, centred; the header (title, optional
// trailing view, subtitle, the actions and the refresh button), then the
// children, entering one after another.
//   title, subtitle, titleTrailing (Item), actions (list of Items),
//   refresh (function for the refresh button), maxWidth (1320 on every page),
//   children: the page's entries, stretched across the column
Item {
    id: root

    property string title: ""
    property string subtitle: ""
    property Item titleTrailing: null
    property list<Item> actions
    property var refresh: null
    property real maxWidth: 1320
    default property list<Item> items

    readonly property var colors: AppPaletteContext.colors
    readonly property real sideSpacing: width >= 1100 ? 36 : 24
    readonly property real topSpacing: 26
    readonly property real bottomSpacing: 40

    onTitleTrailingChanged: if (titleTrailing)
        titleTrailing.parent = trailingSlot

    Flickable {
        id: flick
        objectName: "pageScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height + root.topSpacing + root.bottomSpacing
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        T.ScrollBar.vertical: DeskScrollBar {
            objectName: "pageScrollBar"
        }

        Column {
            id: column
            objectName: "pageColumn"
            y: root.topSpacing
            width: Math.min(root.maxWidth, flick.width - 2 * root.sideSpacing)
            x: (flick.width - width) / 2

            QEntrance {
                width: column.width
                index: 0
                offset: 0.15
                Item {
                    id: header
                    objectName: "pageHeader"
                    implicitHeight: Math.max(titles.implicitHeight, actionRow.implicitHeight)

                    Column {
                        id: titles
                        anchors.left: parent.left
                        anchors.right: actionRow.left
                        anchors.rightMargin: 8
                        anchors.top: parent.top
                        spacing: 4
                        Item {
                            width: parent.width
                            height: Math.max(titleText.implicitHeight, trailingSlot.height)
                            QText {
                                id: titleText
                                objectName: "pageTitle"
                                anchors.left: parent.left
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.min(implicitWidth, parent.width - (root.titleTrailing ? trailingSlot.width + 14 : 0))
                                elide: Text.ElideRight
                                fontSizeMode: Text.HorizontalFit
                                minimumPixelSize: 18
                                text: root.title
                                textStyle: AppTheme.text.headlineMedium.withSize(28).withWeight(800).withHeight(1.3).withColor(root.colors.text)
                            }
                            Item {
                                id: trailingSlot
                                anchors.left: titleText.right
                                anchors.leftMargin: 14
                                anchors.verticalCenter: parent.verticalCenter
                                width: root.titleTrailing ? root.titleTrailing.implicitWidth : 0
                                height: root.titleTrailing ? root.titleTrailing.implicitHeight : 0
                            }
                        }
                        QText {
                            objectName: "pageSubtitle"
                            width: parent.width
                            visible: root.subtitle !== ""
                            wrapMode: Text.Wrap
                            text: root.subtitle
                            textStyle: AppTheme.text.bodyMedium.withSize(14).withHeight(1.6).withColor(root.colors.textSecondary)
                        }
                    }
                    Row {
                        id: actionRow
                        objectName: "pageActions"
                        anchors.right: parent.right
                        anchors.top: parent.top
                        spacing: 8
                        Repeater {
                            model: root.actions.length
                            Item {
                                // qmllint disable unqualified
                                required property int index
                                width: root.actions[index].implicitWidth
                                height: root.actions[index].implicitHeight
                                Component.onCompleted: root.actions[index].parent = this
                                // qmllint enable unqualified
                            }
                        }
                        RefreshButton {
                            objectName: "pageRefresh"
                            refresh: root.refresh
                        }
                    }
                }
            }
            Item {
                width: 1
                height: 22
            }
            Repeater {
                model: root.items.length
                QEntrance {
                    // qmllint disable unqualified
                    width: column.width
                    index: model.index + 1
                    offset: 0.03
                    child: root.items[model.index]
                    // qmllint enable unqualified
                }
            }
        }
    }
}
