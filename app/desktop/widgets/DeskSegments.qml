import QtQuick
import Quelbor.Kit
import Quelbor.Desk

// A segmented control with a sliding thumb. It never changes `selected` itself:
// the owner sets the new index.
//   selected (index), labels (list of texts), segmentWidth (150 or 108),
//   accent (optional colour), signal changed(index) on every tap (also of the selected one)
Item {
    id: root

    property int selected: 0
    property var labels: []
    property real segmentWidth: 108
    property var accent: undefined
    signal changed(int index)

    readonly property var colors: AppPaletteContext.colors
    readonly property bool hasAccent: accent !== undefined && accent !== null

    implicitWidth: labels.length * segmentWidth + 6
    implicitHeight: 36

    // As wide as its segments, at the start edge, however wide the owner makes it.
    Rectangle {
        id: box
        objectName: "segmentsBox"
        anchors.left: parent.left
        width: root.implicitWidth
        height: 36
        radius: 8
        border.width: 1
        border.color: root.colors.border
        color: DeskTheme.look.fill
    }
    Item {
        id: inside
        anchors.fill: box
        anchors.margins: 3

        Rectangle {
            id: thumb
            objectName: "thumb"
            width: root.segmentWidth
            height: inside.height
            anchors.left: parent.left
            anchors.leftMargin: root.selected * root.segmentWidth
            Behavior on anchors.leftMargin  {
                NumberAnimation {
                    duration: Motion.of(300)
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: Motion.overshoot
                }
            }
            radius: 6
            color: root.colors.surfaceRaised
            border.width: 1
            border.color: root.hasAccent ? AppTheme.alpha(root.accent, 0.5) : AppTheme.alpha(root.colors.border, 1)
            QShadow {
                cornerRadius: 6
                shadows: Shadows.resting(AppTheme.isDark)
            }
        }
        Row {
            anchors.left: parent.left
            Repeater {
                model: root.labels
                Item {
                    // qmllint disable unqualified
                    id: segment
                    required property int index
                    required property string modelData
                    readonly property bool isSelected: index === root.selected
                    width: root.segmentWidth
                    height: inside.height
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData
                    Accessible.checkable: true
                    Accessible.checked: isSelected
                    Accessible.focusable: true
                    Accessible.onPressAction: root.changed(segment.index)
                    // Tab reaches each segment; Space or Enter taps it.
                    activeFocusOnTab: true
                    Keys.onPressed: event => {
                        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                            event.accepted = true;
                            root.changed(segment.index);
                        }
                    }
                    Rectangle {
                        // The keyboard focus.
                        readonly property bool decorative: true
                        anchors.fill: parent
                        visible: segment.activeFocus
                        radius: 6
                        color: "transparent"
                        border.width: 2
                        border.color: root.colors.accent
                    }
                    QText {
                        anchors.fill: parent
                        anchors.leftMargin: 6
                        anchors.rightMargin: 6
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        text: segment.modelData
                        textStyle: AppTheme.text.labelMedium.withSize(12).withWeight(700).withHeight(1.3).withColor(segment.isSelected ? (root.hasAccent ? root.accent : root.colors.text) : root.colors.textMuted)
                        Behavior on color  {
                            ColorAnimation {
                                duration: Motion.of(200)
                            }
                        }
                    }
                    Hover {
                        anchors.fill: parent
                        cursor: Qt.PointingHandCursor
                        tap: () => root.changed(segment.index)
                    }
                    // qmllint enable unqualified
                }
            }
        }
    }
}
