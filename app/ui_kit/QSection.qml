import QtQuick
import QtQuick.Layouts
import Quelbor.Kit

// The heading between groups of cards.
Item {
    id: root
    property string title: ""
    property string subtitle: ""
    property Item trailing: null

    implicitWidth: row.implicitWidth + 8
    implicitHeight: row.implicitHeight + 24

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        anchors.topMargin: 16
        anchors.bottomMargin: 8
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 4
            QText {
                Layout.fillWidth: true
                textStyle: AppTheme.text.titleMedium
                text: root.title
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
            QText {
                Layout.fillWidth: true
                visible: root.subtitle !== ""
                textStyle: AppTheme.text.bodySmall.withColor(AppPaletteContext.colors.textSecondary)
                text: root.subtitle
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
        }
        Item {
            id: trailingSlot
            Layout.alignment: Qt.AlignTop
            visible: root.trailing !== null
            implicitWidth: root.trailing ? root.trailing.implicitWidth : 0
            implicitHeight: root.trailing ? root.trailing.implicitHeight : 0
        }
    }
    onTrailingChanged: if (trailing)
        trailing.parent = trailingSlot
}
