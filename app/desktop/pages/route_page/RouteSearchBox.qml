import QtQuick
import Quelbor.Kit
import Quelbor.Desk
import Quelbor.Features

// The applications panel's search: every change of the text filters the grid.
Rectangle {
    id: box

    required property RoutePageModel rp
    readonly property color route: AppPaletteContext.colors.route
    readonly property var colors: AppPaletteContext.colors

    objectName: "routeSearch"
    height: 40
    radius: 10
    color: DeskTheme.look.fill
    border.width: 1
    border.color: search.activeFocus ? box.route : box.colors.border
    Behavior on border.color  {
        ColorAnimation {
            duration: Motion.of(150)
        }
    }
    QGlyph {
        id: searchGlyph
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        name: "search"
        size: 18
        width: 18
        height: 18
        color: box.colors.textMuted
    }
    TextInput {
        id: search
        objectName: "routeSearchField"
        anchors.left: searchGlyph.right
        anchors.leftMargin: 10
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        clip: true
        color: box.colors.text
        selectionColor: AppTheme.alpha(box.route, 0.35)
        font: AppTheme.text.bodyMedium.withSize(14).font
        horizontalAlignment: TextInput.AlignLeft
        activeFocusOnTab: true
        Accessible.role: Accessible.EditableText
        Accessible.name: box.rp.texts.searchHint
        Accessible.focusable: true
        onTextChanged: box.rp.setQuery(text)
        QText {
            anchors.fill: parent
            visible: search.text === ""
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            text: box.rp.texts.searchHint
            textStyle: AppTheme.text.bodyMedium.withSize(14).withColor(box.colors.textMuted)
        }
    }
}
