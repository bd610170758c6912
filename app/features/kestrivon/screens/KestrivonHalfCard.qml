import QtQuick
import QtQuick.Layouts
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// One of the route card's wide pair: a tinted icon tile, the title, a dot with
// the state line, the foot and an optional trailing control.
QCard {
    id: root

    property string icon: ""
    property string title: ""
    property string stateText: ""
    property string stateTone: ""
    property string foot: ""
    property Item trailing: null

    readonly property var colors: AppPaletteContext.colors
    insets: 16
    // Named by what it shows; the route switch inside is named by the title.
    semanticLabel: stateText !== "" ? title + " — " + stateText : title

    RowLayout {
        spacing: 12
        Rectangle {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 44
            implicitHeight: 44
            radius: 14
            color: AppTheme.alpha(root.colors.brand, 0.12)
            QGlyph {
                anchors.centerIn: parent
                name: root.icon
                size: 22
                color: root.colors.accent
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            QText {
                Layout.fillWidth: true
                elide: Text.ElideRight
                textStyle: AppTheme.text.titleMedium.withSize(16).withWeight(700)
                text: root.title
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Rectangle {
                    implicitWidth: 8
                    implicitHeight: 8
                    radius: 4
                    color: AppPaletteContext.colors.tone(root.stateTone)
                }
                QText {
                    objectName: "cardState"
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textStyle: AppTheme.text.bodySmall.withSize(13).withColor(root.colors.textSecondary)
                    text: root.stateText
                }
            }
            QText {
                objectName: "cardFoot"
                Layout.fillWidth: true
                elide: Text.ElideRight
                maximumLineCount: 1
                textStyle: AppTheme.text.bodySmall.withSize(12).withColor(root.colors.textMuted)
                text: root.foot
            }
        }
        Item {
            id: trailingSlot
            visible: root.trailing !== null
            implicitWidth: root.trailing ? root.trailing.implicitWidth : 0
            implicitHeight: root.trailing ? root.trailing.implicitHeight : 0
        }
    }
    onTrailingChanged: if (trailing) {
        trailing.parent = trailingSlot;
        trailing.anchors.centerIn = trailingSlot;
    }
}
