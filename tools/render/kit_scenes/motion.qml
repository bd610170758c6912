import QtQuick
import Quelbor.Kit

Rectangle {
    width: 480
    height: 380
    color: AppPaletteContext.colors.background
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12
        QCountUp {
            width: parent.width
            value: 1200
            textStyle: AppTheme.text.displayLarge
        }
        QMoneyCountUp {
            width: parent.width
            money: 12345678
            textStyle: AppTheme.text.headlineMedium
        }
        QEntranceColumn {
            width: parent.width
            spacing: 8
            QCard {
                QText {
                    text: "ورود پلکانی: اول"
                }
            }
            QCard {
                QText {
                    text: "ورود پلکانی: دوم"
                }
            }
            QPressable {
                tap: () => {}
                pressScale: 0.95
                QChip {
                    label: "فشردنی"
                    color: AppPaletteContext.colors.info
                    icon: "info"
                }
            }
        }
    }
}
