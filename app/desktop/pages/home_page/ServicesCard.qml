import QtQuick
import Quelbor.Kit
import Quelbor.Desk
import Quelbor.Features
import Quelbor.App

// The routed services that are switched on, as marks that pop under the
// pointer; past twelve a tile counts the rest.
DeskCard {
    id: root

    readonly property var services: DeskHome.services

    objectName: "homeServicesCard"
    label: DeskHome.texts.servicesTitle
    tap: () => DeskHome.go("/services")

    component Pop: Item {
        id: pop
        property string brandKey
        property string icon
        property string name
        implicitWidth: 40
        implicitHeight: 40
        HoverHandler {
            id: popHover
        }
        ServiceMark {
            anchors.fill: parent
            size: 40
            brandKey: pop.brandKey
            icon: pop.icon
            name: pop.name
            scale: popHover.hovered ? 1.12 : 1
            Behavior on scale  {
                NumberAnimation {
                    duration: Motion.of(260)
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: [0.34, 1.24, 0.64, 1.0, 1, 1]
                }
            }
        }
        DeskToolTip {
            text: pop.name
            visible: popHover.hovered
        }
    }

    Column {
        spacing: 16
        CardHeading {
            width: parent.width
            title: DeskHome.texts.servicesTitle
            subtitle: root.services.subtitle
            glyph: QGlyph {
                name: "apps"
                size: 18
                width: 18
                height: 18
                color: root.colors.accent
            }
            trailing: HomeChevron {
            }
        }
        HomeShimmer {
            visible: root.services.loading
            width: parent.width
            height: 96
        }
        Flow {
            objectName: "serviceMarks"
            visible: !root.services.loading
            width: parent.width
            spacing: 10
            Repeater {
                model: root.services.marks
                Pop {
                    required property var modelData
                    brandKey: modelData.key
                    icon: modelData.icon
                    name: modelData.name
                }
            }
            Rectangle {
                objectName: "moreServices"
                visible: root.services.more !== ""
                width: 40
                height: 40
                radius: 10
                color: root.colors.surfaceRaised
                border.width: 1
                border.color: root.colors.border
                QText {
                    anchors.centerIn: parent
                    text: root.services.more
                    textStyle: AppTheme.text.bodySmall.withSize(12).withHeight(1.2).withColor(root.colors.textSecondary)
                }
            }
        }
    }
}
