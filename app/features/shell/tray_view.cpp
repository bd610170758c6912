#include "app/features/shell/tray_view.h"

namespace quelbor {

TrayView TrayView::of(const EngineState& state) {
    const QString off = QStringLiteral("assets/tray/tray_off.ico");
    const QString name = QStringLiteral("Quelbor DNS — ");
    switch (state.phase) {
    case ConnectionPhase::connected:
        if (state.resolverSilent)
            return {QStringLiteral("assets/tray/tray_failed.ico"),
                    name + QStringLiteral("سرور DNS پاسخ نمی‌دهد"),
                    QStringLiteral("قطع اتصال"), true};
        return {QStringLiteral("assets/tray/tray_connected.ico"),
                state.dohHost ? name + QStringLiteral("از طریق ") + *state.dohHost
                              : name + QStringLiteral("محافظت فعال است"),
                QStringLiteral("قطع اتصال"), true};
    case ConnectionPhase::failed:
        return {QStringLiteral("assets/tray/tray_failed.ico"), name + QStringLiteral("اتصال برقرار نشد"),
                QStringLiteral("تلاش دوباره"), true};
    case ConnectionPhase::enrolling:
    case ConnectionPhase::awaitingPermission:
    case ConnectionPhase::starting:
        return {off, name + QStringLiteral("در حال اتصال…"), QStringLiteral("در حال اتصال…"), false};
    case ConnectionPhase::stopping:
        return {off, name + QStringLiteral("در حال قطع…"), QStringLiteral("در حال قطع…"), false};
    case ConnectionPhase::off:
        break;
    }
    return {off, name + QStringLiteral("خاموش"), QStringLiteral("اتصال"), true};
}

QVector<TrayMenuItem> TrayView::menu(int firstId) const {
    int id = firstId;
    return {
        {id++, "toggle", toggleLabel, false, !toggleEnabled},
        {id++, {}, {}, true, false},
        {id++, "open", QStringLiteral("باز کردن پنجره"), false, false},
        {id++, "settings", QStringLiteral("تنظیمات"), false, false},
        {id++, {}, {}, true, false},
        {id++, "quit", QStringLiteral("خروج و قطع اتصال"), false, false},
    };
}

} // namespace quelbor
