import QtQuick
import Quelbor.Kit

// The kit's search box: a text field with the search glyph at its start and,
// when `clearable`, a clear button at its end while there is text. Every edit
// emits textEdited() (the clear button's too, after the text is gone); Enter
// emits accepted() and is marked as a search for on-screen keyboards.
//   glyphSize, glyphGap   the glyph and the space between it and the text
//   startInset, endInset  the space before the glyph and after the text
//   clearable, clearLabel the clear button and its spoken name (`clearButton`
//                         names it for tests: clearButton.objectName)
// and everything of QTextField (framed, fill, cornerRadius, ringColor...).
QTextField {
    id: field

    property real glyphSize: 18
    property real glyphGap: 10
    property real startInset: 12
    property real endInset: 12
    property bool clearable: false
    property string clearLabel: ""
    property alias clearButton: clearButton

    implicitHeight: 40
    cornerRadius: 10
    ringWidth: 1
    startPadding: startInset + glyphSize + glyphGap
    endPadding: endInset + (clearButton.visible ? clearButton.width + 8 : 0)
    topPadding: 0
    bottomPadding: 0
    clip: true
    font: AppTheme.text.bodyMedium.withSize(14).font
    hintStyle: AppTheme.text.bodyMedium.withSize(14).withColor(colors.textMuted)
    inputMethodHints: Qt.ImhNoPredictiveText
    EnterKey.type: Qt.EnterKeySearch
    Accessible.name: placeholderText
    Accessible.searchEdit: true

    QGlyph {
        anchors.left: parent.left
        anchors.leftMargin: field.startInset
        anchors.verticalCenter: parent.verticalCenter
        name: "search"
        size: field.glyphSize
        width: field.glyphSize
        height: field.glyphSize
        color: field.colors.textMuted
    }
    QPressable {
        id: clearButton
        objectName: field.objectName + "Clear"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        visible: field.clearable && field.text !== ""
        implicitWidth: 32
        implicitHeight: 32
        semanticLabel: field.clearLabel
        tap: () => {
            field.clear();
            field.textEdited();
        }
        QGlyph {
            anchors.centerIn: parent
            name: "close"
            size: 16
            color: field.colors.textSecondary
        }
    }
}
