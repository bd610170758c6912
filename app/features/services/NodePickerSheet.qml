import QtQuick
import QtQuick.Layouts
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// The exit-node picker of one service: the default route, then the nodes
// grouped by country. chosen(nodeId) with undefined for the default route;
// a sheet closed otherwise chooses nothing.
QSheet {
    id: root
    property int serviceId: 0
    signal chosen(var nodeId)
    readonly property var tile: Services.tile(serviceId)

    QText {
        width: parent.width
        textStyle: AppTheme.text.titleMedium
        text: ServicesTexts.exitOf.arg(root.tile.name || "")
        wrapMode: Text.Wrap
    }
    QText {
        width: parent.width
        textStyle: AppTheme.text.bodySmall.withColor(root.colors.textSecondary)
        text: ServicesTexts.nodeNote
        wrapMode: Text.Wrap
    }
    Repeater {
        // Filled as the sheet starts to show, so its first look is whole.
        model: root.visible ? Services.nodeOptions(root.serviceId) : []
        delegate: Loader {
            width: parent ? parent.width : 0
            required property var modelData
            sourceComponent: modelData.kind === "heading" ? heading : option
            property var entry: modelData
        }
    }

    Component {
        // qmllint disable unqualified
        id: heading
        RowLayout {
            id: head
            readonly property var entry: parent ? parent.entry : ({}) // qmllint disable type
            spacing: 8
            Rectangle {
                implicitWidth: code.implicitWidth + 16
                implicitHeight: code.implicitHeight + 6
                radius: 10
                color: root.colors.surfaceRaised
                border.width: 1
                border.color: root.colors.border
                QText {
                    id: code
                    anchors.centerIn: parent
                    text: head.entry.title || ""
                    font.letterSpacing: 0.5
                    textStyle: AppTheme.text.labelSmall.withColor(root.colors.textSecondary).withWeight(700)
                }
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: root.colors.border
            }
        }
        // qmllint enable unqualified
    }
    Component {
        // qmllint disable unqualified
        id: option
        QPressable {
            id: opt
            readonly property var entry: parent ? parent.entry : ({}) // qmllint disable type
            objectName: entry.nodeId !== undefined && entry.nodeId !== null ? "nodeOption-" + entry.nodeId : "nodeOption-default"
            implicitHeight: optRow.implicitHeight + 20
            tap: () => {
                root.chosen(opt.entry.nodeId);
                root.close();
            }
            Rectangle {
                anchors.fill: parent
                radius: 14
                color: opt.entry.selected ? AppTheme.alpha(AppPaletteContext.colors.brand, 0.08) : "transparent"
            }
            RowLayout {
                id: optRow
                anchors.fill: parent
                anchors.margins: 10
                spacing: 12
                Rectangle {
                    implicitWidth: 20
                    implicitHeight: 20
                    radius: 10
                    color: "transparent"
                    border.width: 2
                    border.color: opt.entry.selected ? root.colors.accent : root.colors.textMuted
                    Rectangle {
                        anchors.centerIn: parent
                        visible: opt.entry.selected === true
                        width: 10
                        height: 10
                        radius: 5
                        color: root.colors.accent
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    RowLayout {
                        spacing: 4
                        QText {
                            text: opt.entry.title || ""
                            textStyle: AppTheme.text.titleSmall
                        }
                        QGlyph {
                            visible: opt.entry.premium === true
                            name: "star"
                            size: 14
                            color: root.colors.warning
                        }
                    }
                    QText {
                        Layout.fillWidth: true
                        visible: (opt.entry.subtitle || "") !== ""
                        text: opt.entry.subtitle || ""
                        wrapMode: Text.Wrap
                        textStyle: AppTheme.text.bodySmall.withColor(root.colors.textSecondary)
                    }
                }
            }
        }
        // qmllint enable unqualified
    }
}
