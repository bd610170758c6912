import QtQuick
import QtQuick.Layouts
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// The route screen's month card: the way to the plans for an account without
// the route, else the volume used and left, the devices and the first extra
// pack with its purchase question. `payload` is the month view of the status.
Item {
    id: root

    property var payload: ({})
    property KestrivonScreenModel screen: null

    readonly property var colors: AppPaletteContext.colors
    readonly property bool eligible: payload && payload.eligible === true

    implicitHeight: card.implicitHeight

    QCard {
        id: card
        width: root.width
        highlighted: root.eligible && root.payload.warn === true

        Column {
            spacing: 12

            // Not in the plan: the plans instead of the volume.
            QText {
                visible: !root.eligible
                width: parent.width
                wrapMode: Text.Wrap
                text: KestrivonTexts.notInPlan
            }
            QButton {
                objectName: "plansButton"
                visible: !root.eligible
                label: KestrivonTexts.seePlans
                run: () => root.screen.seePlans()
            }

            RowLayout {
                visible: root.eligible
                width: parent.width
                QText {
                    Layout.fillWidth: true
                    textStyle: AppTheme.text.titleSmall
                    text: KestrivonTexts.monthVolume
                }
                QText {
                    objectName: "volume"
                    textStyle: AppTheme.text.bodyMedium.withWeight(600)
                    text: root.payload.volume || ""
                }
            }
            Rectangle {
                objectName: "volumeBar"
                visible: root.eligible
                width: parent.width
                height: 8
                radius: 4
                color: root.colors.border
                Rectangle {
                    // From the start side, as the text runs (mirrored in right to left).
                    anchors.left: parent.left
                    height: parent.height
                    radius: 4
                    width: parent.width * Math.max(0, Math.min(1, root.payload.fraction || 0))
                    color: AppPaletteContext.colors.tone(root.payload.barTone)
                    Behavior on width  {
                        NumberAnimation {
                            duration: Motion.of(200)
                            easing.type: Easing.BezierSpline
                            easing.bezierCurve: Motion.easeOutCubic
                        }
                    }
                }
            }
            QText {
                objectName: "left"
                visible: root.eligible
                width: parent.width
                wrapMode: Text.Wrap
                textStyle: AppTheme.text.bodySmall.withColor(root.payload.usedUp ? root.colors.danger : root.colors.textSecondary)
                text: root.payload.left || ""
            }
            QText {
                visible: root.eligible && (root.payload.devices || "") !== ""
                width: parent.width
                textStyle: AppTheme.text.bodySmall.withColor(root.colors.textMuted)
                text: root.payload.devices || ""
            }
            QButton {
                objectName: "packButton"
                visible: root.eligible && root.payload.hasPack === true
                label: root.payload.packLabel || ""
                icon.name: "plus"
                variant: root.payload.warn ? "filled" : "outlined"
                busy: root.screen ? root.screen.buying : false
                run: () => {
                    const q = root.screen.buyQuestion();
                    if (!q.title)
                        return;
                    question.title = q.title;
                    question.message = q.text;
                    question.open();
                }
            }
        }
    }

    QConfirmDialog {
        id: question
        objectName: "buyQuestion"
        confirmLabel: KestrivonTexts.buy
        onConfirmed: root.screen.buy()
    }
}
