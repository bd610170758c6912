import QtQuick
import Quelbor.Kit
import Quelbor.Desk

// Live charts (a rising series, two rates, a flat and an empty one), rings and meters.
Rectangle {
    width: 720
    height: 620
    color: AppPaletteContext.colors.background
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    readonly property var pal: AppPaletteContext.colors

    Stacked {
        anchors.fill: parent
        anchors.margins: 24
        gap: 16
        LiveChart {
            height: 150
            series: [[pal.accent, [2, 3, 3, 5, 4, 6, 8, 7, 9, 12, 10, 11, 14, 13, 15, 18, 16, 17, 20, 19, 22, 21, 24, 23, 26, 28, 27, 30, 29, 32]]]
        }
        Cols {
            gap: 12
            LiveChart {
                height: 90
                series: [[pal.info, [40, 80, 60, 120, 90, 150, 110, 160, 130, 170, 150, 190]], [pal.warning, [10, 20, 15, 30, 25, 35, 30, 40, 35, 50, 45, 60]]]
            }
            LiveChart {
                height: 90
                series: [[pal.accent, [0, 0, 0, 0, 0, 0, 0, 0]]]
            }
            LiveChart {
                height: 90
                series: [[pal.accent, [5]]]
            }
        }
        Row {
            spacing: 24
            ProgressRing {
                size: 132
                stroke: 12
                value: 0.72
                colors: [pal.accent, pal.info]
                Figure {
                    label: "روز"
                    value: 22
                }
            }
            ProgressRing {
                size: 104
                stroke: 10
                value: 0.25
                colors: [pal.warning]
                QText {
                    text: "۲۵٪"
                    textStyle: AppTheme.text.titleMedium.withColor(pal.text)
                }
            }
            ProgressRing {
                size: 92
                stroke: 9
                value: 0
                colors: [pal.danger]
            }
            ProgressRing {
                size: 92
                stroke: 9
                value: 1
                colors: [pal.success]
            }
        }
        MeterBar {
            value: 0
            color: pal.info
        }
        MeterBar {
            value: 0.35
            color: pal.info
        }
        MeterBar {
            value: 0.8
            thickness: 5
            color: pal.warning
        }
        MeterBar {
            value: 1
            color: pal.success
        }
    }
}
