import QtQuick
import Quelbor.Kit

// A segmented control: the segments share the width equally; tapping one
// (also the selected one) emits changed(value).
Rectangle {
    id: root

    property var value
    property list<QSegment> segments
    signal changed(var value)

    readonly property var colors: AppPaletteContext.colors
    // Every segment is as tall as the tallest, so labels line up.
    readonly property bool anyIcon: {
        for (let i = 0; i < segments.length; ++i)
            if (segments[i].icon !== "")
                return true;
        return false;
    }
    readonly property real segmentHeight: 24 + AppTheme.text.labelLarge.lineHeightPx + (anyIcon ? 24 : 0)

    width: parent ? parent.width : implicitWidth
    implicitWidth: row.implicitWidth + 8
    implicitHeight: segmentHeight + 8
    color: AppTheme.alpha(colors.surface, 0.72)
    border.width: 1
    border.color: colors.border
    radius: 20

    Row {
        id: row
        x: 4
        y: 4
        width: root.width - 8
        Repeater {
            model: root.segments.length
            QPressable {
                // qmllint disable unqualified
                id: seg
                readonly property QSegment segment: root.segments[model.index]
                readonly property bool selected: segment.value === root.value
                width: row.width / Math.max(1, root.segments.length)
                height: root.segmentHeight
                pressScale: 0.97
                haptic: true
                semanticLabel: segment.label
                Accessible.checkable: true
                Accessible.checked: selected
                tap: () => root.changed(seg.segment.value)

                Rectangle {
                    objectName: "segmentBox"
                    implicitWidth: column.implicitWidth + 32
                    implicitHeight: root.segmentHeight
                    radius: 14
                    color: seg.selected ? AppTheme.alpha(root.colors.brand, 0.14) : "transparent"
                    border.width: 1
                    border.color: seg.selected ? AppTheme.alpha(root.colors.brand, 0.42) : "transparent"
                    Behavior on color  {
                        ColorAnimation {
                            duration: Motion.of(200)
                            easing.type: Easing.BezierSpline
                            easing.bezierCurve: Motion.easeOutCubic
                        }
                    }
                    Behavior on border.color  {
                        ColorAnimation {
                            duration: Motion.of(200)
                            easing.type: Easing.BezierSpline
                            easing.bezierCurve: Motion.easeOutCubic
                        }
                    }
                    anchors.fill: parent

                    Column {
                        id: column
                        anchors.centerIn: parent
                        width: parent.width - 32
                        spacing: 4
                        QGlyph {
                            anchors.horizontalCenter: parent.horizontalCenter
                            visible: seg.segment.icon !== ""
                            name: seg.segment.icon
                            size: 20
                            color: seg.selected ? root.colors.accent : root.colors.textSecondary
                        }
                        QText {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            textStyle: AppTheme.text.labelLarge.withColor(seg.selected ? root.colors.accent : root.colors.textSecondary).withWeight(seg.selected ? 700 : 500)
                            text: seg.segment.label
                        }
                    }
                }
                // qmllint enable unqualified
            }
        }
    }
}
