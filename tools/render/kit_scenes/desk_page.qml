import QtQuick
import Quelbor.Kit
import Quelbor.Desk

// A desktop page with its header, actions and refresh, cards (plain, tappable,
// tinted), segments, a pulse dot and a tooltip.
Rectangle {
    width: 1100
    height: 720
    color: AppPaletteContext.colors.background
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    readonly property var pal: AppPaletteContext.colors

    DeskPage {
        anchors.fill: parent
        title: "خانه"
        subtitle: "وضعیت اتصال این دستگاه و سرویس‌ها"
        refresh: () => {}
        titleTrailing: DeskPill {
            label: "روشن"
            color: pal.success
            pulse: true
        }
        actions: [
            DeskButton {
                label: "گزارش"
                icon: "info"
                run: () => {}
            },
            DeskSegments {
                labels: ["امروز", "هفته", "ماه"]
                selected: 1
                segmentWidth: 108
            }
        ]
        DeskCard {
            radius: 20
            insets: 24
            tint: pal.success
            tap: () => {}
            Row {
                spacing: 24
                PowerOrb {
                    size: 180
                    phase: "connected"
                    tap: () => {}
                }
                Stacked {
                    width: 420
                    gap: 12
                    CardHeading {
                        icon: "check"
                        title: "محافظت فعال است"
                        subtitle: "\u200FDNS هوشمند روی این دستگاه"
                        color: pal.success
                    }
                    Cols {
                        Figure {
                            label: "پاسخ‌داده"
                            value: 4821
                        }
                        Figure {
                            label: "تأخیر"
                            value: 41
                            unit: "ms"
                        }
                    }
                    DeskButton {
                        label: "قطع اتصال"
                        kind: DeskButtonKind.standard
                        run: () => {}
                    }
                }
            }
        }
        Cols {
            gap: 12
            DeskCard {
                insets: 20
                Stacked {
                    gap: 10
                    CardHeading {
                        icon: "info"
                        title: "شبکه‌های ثبت‌شده"
                        subtitle: "۲ از ۳"
                    }
                    MeterBar {
                        value: 0.66
                        color: pal.info
                    }
                }
            }
            DeskCard {
                insets: 20
                tint: pal.info
                Stacked {
                    gap: 10
                    CardHeading {
                        icon: "lock"
                        title: "فیلترها"
                        color: pal.info
                        trailing: PulseDot {
                            color: pal.info
                            pulse: true
                        }
                    }
                    DeskSegments {
                        labels: ["خاموش", "روشن"]
                        selected: 0
                        segmentWidth: 150
                        accent: pal.info
                    }
                }
            }
        }
        DeskCard {
            radius: 14
            horizontalInsets: 22
            verticalInsets: 18
            Item {
                implicitHeight: 40
                Item {
                    width: 60
                    height: 30
                    DeskToolTip {
                        text: "به‌روزرسانی"
                        visible: true
                        delay: 0
                    }
                }
            }
        }
    }
}
