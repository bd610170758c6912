import QtQuick
import QtQuick.Layouts
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// One routed service: its mark, switch state or lock, status line and exit
// chip. Everything it shows and may do comes from Services.tile(serviceId).
QCard {
    id: root
    property int serviceId: 0
    readonly property var t: Services.revision >= 0 ? Services.tile(serviceId) : ({})
    readonly property var colors: AppPaletteContext.colors

    insets: 12
    raised: true
    highlighted: false
    tap: t.tap === "toggle" ? () => Services.toggle(root.serviceId, root) : t.tap === "premium" ? () => premium.open() : null

    Accessible.role: t.toggleable ? Accessible.CheckBox : Accessible.Button
    Accessible.checkable: t.toggleable === true
    Accessible.checked: t.enabled === true
    Accessible.name: t.accessibleName || ""

    ColumnLayout {
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            ServiceMark {
                brandKey: root.t.brandKey || ""
                icon: root.t.icon || ""
                name: root.t.name || ""
                size: 34
                muted: root.t.enabled !== true
            }
            Item {
                Layout.fillWidth: true
            }
            QSpinner {
                visible: root.t.indicator === "spinner"
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
                strokeWidth: 2
                color: root.colors.accent
            }
            StateDot {
                visible: root.t.indicator === "dot"
                on: root.t.enabled === true
            }
            QGlyph {
                visible: root.t.indicator === "lock"
                name: "lock"
                size: 15
                color: AppPaletteContext.colors.tone(root.t.lockTone || "muted")
            }
        }
        QText {
            Layout.fillWidth: true
            text: root.t.name || ""
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            textStyle: AppTheme.text.titleSmall.withColor(root.t.enabled ? root.colors.text : root.colors.textSecondary)
        }
        RowLayout {
            spacing: 4
            QText {
                text: root.t.status || ""
                textStyle: AppTheme.text.labelMedium.withColor(AppPaletteContext.colors.tone(root.t.statusTone || "muted"))
            }
            QGlyph {
                visible: root.t.star === true
                name: "star"
                size: 13
                color: root.colors.warning
            }
        }
        ServiceRouteChip {
            visible: root.t.showChip === true
            Layout.fillWidth: true
            serviceId: root.serviceId
            label: root.t.chipLabel || ""
            chosen: root.t.chipChosen === true
        }
    }

    PremiumNoticeSheet {
        id: premium
        serviceId: root.serviceId
    }

    component StateDot: Rectangle {
        property bool on: false
        implicitWidth: 10
        implicitHeight: 10
        radius: 5
        color: on ? AppPaletteContext.colors.brand : "transparent"
        border.width: 1.6
        border.color: on ? AppPaletteContext.colors.brand : AppTheme.alpha(AppPaletteContext.colors.textMuted, 0.7)
        Behavior on color  {
            ColorAnimation {
                duration: Motion.of(200)
                easing.type: Easing.OutCubic
            }
        }
        Behavior on border.color  {
            ColorAnimation {
                duration: Motion.of(200)
                easing.type: Easing.OutCubic
            }
        }
    }

    component ServiceRouteChip: QPressable {
        id: chip
        objectName: "serviceRouteChip"
        property int serviceId: 0
        property string label: ""
        property bool chosen: false
        implicitHeight: chipRow.implicitHeight + 8
        pressScale: 0.97
        semanticLabel: label
        tap: () => {
            if (Services.nodeLocked)
                QSnack.showNote(chip, Services.nodeLockNote);
            else
                picker.open();
        }
        RowLayout {
            id: chipRow
            anchors.fill: parent
            anchors.topMargin: 4
            anchors.bottomMargin: 4
            spacing: 4
            QGlyph {
                name: chip.chosen ? "pin" : "alt-route"
                size: 13
                color: chip.chosen ? AppPaletteContext.colors.accent : AppPaletteContext.colors.textMuted
            }
            QText {
                Layout.fillWidth: true
                text: chip.label
                elide: Text.ElideRight
                textStyle: AppTheme.text.labelSmall.withColor(chip.chosen ? AppPaletteContext.colors.accent : AppPaletteContext.colors.textSecondary)
            }
        }
        NodePickerSheet {
            id: picker
            serviceId: chip.serviceId
            onChosen: nodeId => Services.chooseNode(chip.serviceId, nodeId, chip)
        }
    }
}
