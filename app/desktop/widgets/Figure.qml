import QtQuick
import Quelbor.Kit
import Quelbor.Desk

// A big number with its caption: the value counts up over 520 ms; without a
// value the text, or "—" when neither is given; an optional unit beside it.
//   label (caption), value (optional integer), text (optional), unit, color (optional)
Column {
    id: root

    property string label: ""
    property var value: undefined
    property string text: ""
    property string unit: ""
    property var color: undefined

    readonly property var colors: AppPaletteContext.colors
    readonly property bool hasValue: value !== undefined && value !== null
    // Tabular digits: a value that counts or ticks keeps its width.
    readonly property var valueStyle: AppTheme.text.displaySmall.withSize(26).withWeight(800).withHeight(1.1).withColor(color !== undefined ? color : colors.text).tabular()
    readonly property var smallStyle: AppTheme.text.bodySmall.withSize(12).withWeight(400).withHeight(1.45).withColor(colors.textMuted)

    spacing: 2

    // Both lines at the start (the right, right to left), whichever is wider.
    Row {
        anchors.left: parent.left
        spacing: 4
        QCountUp {
            id: count
            objectName: "figureValue"
            visible: root.hasValue
            value: root.hasValue ? root.value : 0
            duration: 520
            textStyle: root.valueStyle
        }
        QText {
            id: textValue
            objectName: "figureText"
            visible: !root.hasValue
            text: root.text !== "" ? root.text : "—"
            textStyle: root.valueStyle
        }
        QText {
            objectName: "figureUnit"
            visible: root.unit !== ""
            // On the value's baseline, a number or a text alike.
            anchors.baseline: count.visible ? count.baseline : textValue.baseline
            text: root.unit
            textStyle: root.smallStyle
        }
    }
    QText {
        anchors.left: parent.left
        text: root.label
        textStyle: root.smallStyle
    }
}
