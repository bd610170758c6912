import QtQuick
import QtQuick.Layouts
import Quelbor.App
import Quelbor.Kit
import Quelbor.Core
import Quelbor.Features

// Why a premium service does nothing on this plan, with the way to the plans.
QSheet {
    id: root
    property int serviceId: 0
    // Read as the sheet starts to show, so its first look is whole.
    readonly property var notice: visible ? Services.premiumNotice(serviceId) : ({})

    RowLayout {
        width: parent.width
        spacing: 12
        ServiceMark {
            objectName: "premiumMark"
            brandKey: root.notice.brandKey || ""
            icon: root.notice.icon || ""
            name: root.notice.name || ""
            size: 40
        }
        // Takes the rest of the row, so the name stands beside the mark.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            QText {
                objectName: "premiumName"
                Layout.fillWidth: true
                elide: Text.ElideRight
                text: root.notice.name || ""
                textStyle: AppTheme.text.titleMedium
            }
            RowLayout {
                spacing: 4
                QGlyph {
                    name: "lock"
                    size: 13
                    color: root.colors.warning
                }
                QText {
                    text: ServicesTexts.premium
                    textStyle: AppTheme.text.labelMedium.withColor(root.colors.warning)
                }
            }
        }
    }
    QText {
        width: parent.width
        wrapMode: Text.Wrap
        lineHeight: textStyle.font.pixelSize * 1.8
        text: root.notice.lead || ""
    }
    QText {
        width: parent.width
        wrapMode: Text.Wrap
        textStyle: AppTheme.text.bodySmall.withColor(root.colors.textSecondary)
        lineHeight: textStyle.font.pixelSize * 1.8
        text: root.notice.body || ""
    }
    QButton {
        label: ServicesTexts.seePlans
        icon.name: "premium"
        run: () => {
            root.close();
            AppRouter.go("/subscription");
        }
    }
    QButton {
        variant: "text"
        label: ServicesTexts.close
        run: () => root.close()
    }
}
