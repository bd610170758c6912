import QtQuick
import QtQuick.Layouts
import Quelbor.App
import Quelbor.Kit
import Quelbor.Core
import Quelbor.Features

// Why a premium service does nothing on this plan, with the way to the plans.
BottomSheet {
    id: root
    property int serviceId: 0
    // Read as the sheet starts to show, so its first look is whole.
    readonly property var notice: visible ? Services.premiumNotice(serviceId) : ({})

    RowLayout {
        width: parent.width
        spacing: 12
        ServiceMark {
            brandKey: root.notice.brandKey || ""
            icon: root.notice.icon || ""
            name: root.notice.name || ""
            size: 40
        }
        ColumnLayout {
            spacing: 4
            QText {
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
                    text: "سرویس ویژه"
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
        label: "دیدن اشتراک‌ها"
        icon.name: "premium"
        run: () => {
            root.close();
            AppRouter.go("/subscription");
        }
    }
    QButton {
        variant: "text"
        label: "بستن"
        run: () => root.close()
    }
}
