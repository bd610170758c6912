import QtQuick
import Quelbor.Kit
import Quelbor.Core
import Quelbor.App
import Quelbor.Features

// The checklist at the top of a home page while the service says the account
// still needs activation; it takes no space otherwise, also when the state
// could not be read. It reads its own state and is read again after each
// connection while it is shown.
Item {
    id: root
    objectName: "activationCard"

    // Space around the card (top and sides); none below.
    property real margin: 16

    readonly property var colors: AppPaletteContext.colors
    readonly property bool shown: ActivationChecklist.visible

    width: parent ? parent.width : implicitWidth
    visible: shown
    implicitHeight: shown ? card.implicitHeight + margin : 0
    implicitWidth: 360

    Component.onCompleted: {
        ActivationChecklist.cardShown();
        ActivationChecklist.load();
    }
    Component.onDestruction: ActivationChecklist.cardGone()

    QCard {
        id: card
        x: root.margin
        y: root.margin
        width: root.width - 2 * root.margin
        height: implicitHeight
        highlighted: true
        Column {
            width: parent.width
            spacing: 0
            Row {
                width: parent.width
                spacing: 8
                QGlyph {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "checklist"
                    size: 20
                    color: root.colors.accent
                }
                QText {
                    anchors.verticalCenter: parent.verticalCenter
                    textStyle: AppTheme.text.titleSmall
                    text: ActivationChecklist.title
                }
            }
            Item {
                width: 1
                height: 14
            }
            // By count: a re-read that ticks a step updates its row in place
            // instead of making the rows again (the page below would jump).
            Repeater {
                model: ActivationChecklist.steps.length
                Column {
                    // qmllint disable unqualified
                    id: step
                    required property int index
                    readonly property var modelData: ActivationChecklist.steps[index] || ({})
                    width: parent.width
                    spacing: 0
                    QPressable {
                        objectName: "activationStep"
                        width: parent.width
                        implicitHeight: row.implicitHeight + (tappable ? 12 : 0)
                        height: implicitHeight
                        pressScale: 0.985
                        semanticLabel: step.modelData.title
                        tap: step.modelData.route !== "" ? function () {
                            AppRouter.push(step.modelData.route);
                        } : null
                        Rectangle {
                            anchors.fill: parent
                            radius: 14
                            color: parent.down ? AppTheme.alpha(root.colors.text, 0.06) : "transparent"
                        }
                        Item {
                            id: row
                            x: parent.tappable ? 6 : 0
                            y: parent.tappable ? 6 : 0
                            width: parent.width - 2 * x
                            implicitHeight: Math.max(texts.implicitHeight, 18)
                            QGlyph {
                                id: mark
                                anchors.left: parent.left
                                y: 1
                                size: 18
                                name: step.modelData.glyph
                                color: root.colors.tone(step.modelData.tone)
                            }
                            Column {
                                id: texts
                                anchors.left: mark.right
                                anchors.leftMargin: 10
                                anchors.right: chevron.visible ? chevron.left : parent.right
                                anchors.rightMargin: chevron.visible ? 8 : 0
                                spacing: 2
                                QText {
                                    width: parent.width
                                    wrapMode: Text.Wrap
                                    textStyle: AppTheme.text.bodyMedium.withWeight(600)
                                    text: step.modelData.title
                                }
                                QText {
                                    width: parent.width
                                    wrapMode: Text.Wrap
                                    textStyle: AppTheme.text.bodySmall.withColor(root.colors.textSecondary)
                                    text: step.modelData.text
                                }
                            }
                            QChevron {
                                id: chevron
                                visible: step.modelData.route !== ""
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                size: 18
                            }
                        }
                    }
                    Item {
                        width: 1
                        height: step.modelData.last ? 0 : 16
                    }
                    // qmllint enable unqualified
                }
            }
        }
    }
}
