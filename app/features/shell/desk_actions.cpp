#include "app/features/shell/desk_actions.h"
#include "app/core/qml_scope.h"
#include "app/net/digits.h"

#include "app/features/kestrivon/route_control.h"

#include "app/core/detached.h"
#include "app/core/provider.h"
#include "app/features/dns/dns_engine.h"
#include "app/features/kestrivon/kestrivon_seam.h"

#include <QRegularExpression>

#include <cmath>

namespace quelbor {

ConnectionStateView connectionState(const EngineState& state) {
    switch (state.phase) {
    case ConnectionPhase::connected:
        if (state.resolverSilent)
            return {
                QStringLiteral(
                    "پرسش‌های DNS بی‌پاسخ می‌ماند؛ قطع کنید تا DNS ویندوز برگردد"),
                QStringLiteral("سرور DNS پاسخ نمی‌دهد"), QStringLiteral("warning")};
        return {state.kestrivon ? rightToLeft(QStringLiteral("DNS هوشمند و مسیر ویژه روی این دستگاه"))
                                : rightToLeft(QStringLiteral("DNS هوشمند روی این دستگاه")),
                QStringLiteral("محافظت فعال است"), QStringLiteral("success")};
    case ConnectionPhase::off:
        return {QStringLiteral("برای استفاده از سرویس‌ها وصل شوید"),
                QStringLiteral("قطع است"), QStringLiteral("textMuted")};
    case ConnectionPhase::failed:
        return {state.advice.value_or(QStringLiteral("دوباره امتحان کنید")),
                QStringLiteral("اتصال برقرار نشد"), QStringLiteral("danger")};
    case ConnectionPhase::stopping:
        return {QStringLiteral("چند لحظه…"), QStringLiteral("در حال قطع"), QStringLiteral("warning")};
    case ConnectionPhase::awaitingPermission:
        return {QStringLiteral("اجازهٔ ویندوز را تأیید کنید"), QStringLiteral("منتظر اجازه"),
                QStringLiteral("warning")};
    case ConnectionPhase::enrolling:
    case ConnectionPhase::starting:
        break;
    }
    return {QStringLiteral("آماده‌سازی DNS امن…"), QStringLiteral("در حال اتصال"),
            QStringLiteral("warning")};
}

RouteStateView routeState(const EngineState& state, bool routeEnabled, const std::optional<QString>& reason) {
    if (routeEnabled && reason && state.phase == ConnectionPhase::connected && !state.kestrivon)
        return {QStringLiteral("روشن · با اتصال دوباره فعال می‌شود"), false,
                QStringLiteral("info"), reason};
    if (!routeEnabled)
        return {QStringLiteral("خاموش"), false, QStringLiteral("textMuted"), {}};
    if (state.kestrivon && state.kestrivonUp)
        return {QStringLiteral("فعال · سرور وصل است"), true, QStringLiteral("route"), {}};
    if (state.kestrivon)
        return {QStringLiteral("در حال وصل شدن به سرور"), true, QStringLiteral("warning"), {}};
    if (state.phase == ConnectionPhase::connected)
        return {QStringLiteral("روشن · با اتصال دوباره فعال می‌شود"),
                false,
                QStringLiteral("info"),
                {}};
    return {QStringLiteral("روشن · با اتصال بعدی"), false, QStringLiteral("info"), {}};
}

DeskMood deskMood(const EngineState& state) {
    switch (state.phase) {
    case ConnectionPhase::connected:
        if (state.resolverSilent)
            return DeskMood::failed;
        return state.kestrivon ? DeskMood::routed : DeskMood::protectedMood;
    case ConnectionPhase::failed:
        return DeskMood::failed;
    case ConnectionPhase::off:
        return DeskMood::idle;
    default:
        return DeskMood::busy;
    }
}

QString formatUptime(std::optional<std::chrono::seconds> duration) {
    if (!duration)
        return QStringLiteral("—");
    const qint64 total = std::max<qint64>(0, duration->count());
    const qint64 h = total / 3600, m = total / 60 % 60, s = total % 60;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (h < 1)
        return two(m) + ':' + two(s);
    return QString::number(h) + ':' + two(m) + ':' + two(s);
}

QString formatRate(double x) {
    if (x < 1024)
        return QString::number(static_cast<qint64>(std::round(x))) + QStringLiteral(" B/s");
    if (x < 1048576) {
        const double kb = x / 1024;
        return (x < 10240 ? QString::number(kb, 'f', 1)
                          : QString::number(static_cast<qint64>(std::round(kb)))) +
               QStringLiteral(" KB/s");
    }
    return QString::number(x / 1048576, 'f', 1) + QStringLiteral(" MB/s");
}

bool inApp(const QString& path) {
    for (const auto& branch : deskBranchPaths)
        if (path == branch || path.startsWith(branch + '/'))
            return true;
    return false;
}

int footerIndexOf(const QString& location) {
    if (location.startsWith(ticketsPath))
        return 0;
    if (location.startsWith(settingsPath))
        return 1;
    return -1;
}

bool DeskCommand::matches(const QString& query) const {
    // Persian words are typed with or without the zero-width non-joiner: it
    // counts on neither side.
    static constexpr QChar zwnj(0x200C);
    const QString q = query.trimmed().toLower().remove(zwnj);
    if (q.isEmpty())
        return true;
    const QString haystack = (title + ' ' + subtitle + ' ' + keywords).toLower().remove(zwnj);
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const auto& piece : q.split(blanks, Qt::SkipEmptyParts))
        if (!haystack.contains(piece))
            return false;
    return true;
}

std::vector<DeskCommand> deskCommands(const EngineState& state, bool routeEnabled,
                                      const std::function<bool(const QString&)>& routeExists) {
    using K = DeskCommand::Kind;
    const bool live = state.phase == ConnectionPhase::enrolling || state.phase == ConnectionPhase::starting ||
                      state.phase == ConnectionPhase::connected ||
                      state.phase == ConnectionPhase::awaitingPermission;
    std::vector<DeskCommand> all{
        {live ? QStringLiteral("قطع اتصال") : QStringLiteral("اتصال"),
         "power_settings_new",
         live ? QStringLiteral("قطع DNS کلبور روی این دستگاه")
              : QStringLiteral("روشن کردن DNS کلبور روی این دستگاه"),
         "Ctrl Enter",
         QStringLiteral("connect disconnect وصل قطع روشن خاموش"),
         K::toggleConnection,
         {}},
        {routeEnabled ? QStringLiteral("خاموش کردن مسیر ویژه") : QStringLiteral("روشن کردن مسیر ویژه"),
         "bolt",
         QStringLiteral(
             "مسیر کم‌پینگ برای بازی، دیسکورد و برنامه‌های "
             "انتخابی"),
         {},
         QStringLiteral("route game ping discord بازی پینگ"),
         K::toggleRoute,
         {}},
        {QStringLiteral("خانه"),
         "space_dashboard",
         {},
         "Ctrl 1",
         QStringLiteral("home dashboard داشبورد"),
         K::navigate,
         "/home"},
        {QStringLiteral("مسیر ویژه"), "bolt",
         QStringLiteral("برنامه‌ها، مصرف و تنظیمات"), "Ctrl 2",
         QStringLiteral("route apps برنامه بازی"), K::navigate, "/route"},
        {QStringLiteral("سرویس‌ها"),
         "apps",
         {},
         "Ctrl 3",
         QStringLiteral("services سرویس"),
         K::navigate,
         "/services"},
        {QStringLiteral("اشتراک"), "workspace_premium",
         QStringLiteral("پلن‌ها، تمدید و خرید"), "Ctrl 4",
         QStringLiteral("plan subscription پلن خرید تمدید"), K::navigate, "/subscription"},
        {QStringLiteral("حساب کاربری"),
         "person",
         {},
         "Ctrl 5",
         QStringLiteral("account حساب"),
         K::navigate,
         "/account"},
        {QStringLiteral("تنظیمات برنامه"),
         "settings",
         {},
         "Ctrl ,",
         QStringLiteral("settings تنظیمات"),
         K::navigate,
         settingsPath},
        {QStringLiteral("پشتیبانی و تیکت‌ها"),
         "support_agent",
         {},
         {},
         QStringLiteral("support ticket تیکت پشتیبانی"),
         K::navigate,
         ticketsPath},
        {QStringLiteral("دستیار کلبور"),
         "auto_awesome",
         {},
         {},
         QStringLiteral("assistant ai دستیار هوش"),
         K::navigate,
         "/account/assistant"},
        {QStringLiteral("دستگاه‌ها"),
         "devices",
         {},
         {},
         QStringLiteral("devices دستگاه"),
         K::navigate,
         "/account/devices"},
        {QStringLiteral("شبکه‌های ثبت‌شده"),
         "lan",
         QStringLiteral("ثبت IP و شبکه‌ها"),
         {},
         QStringLiteral("ip address network آی‌پی شبکه"),
         K::navigate,
         "/account/addresses"},
        {QStringLiteral("کنسول و تلویزیون"),
         "videogame_asset",
         {},
         {},
         QStringLiteral("console tv ps5 xbox کنسول"),
         K::navigate,
         "/account/consoles"},
        {QStringLiteral("تاریخچهٔ درخواست‌ها"),
         "history",
         {},
         {},
         QStringLiteral("logs history تاریخچه"),
         K::navigate,
         "/account/logs"},
        {QStringLiteral("اعلان‌ها"),
         "notifications",
         {},
         {},
         QStringLiteral("notifications اعلان"),
         K::navigate,
         "/account/notifications"},
        {QStringLiteral("فاکتورها"),
         "receipt_long",
         {},
         {},
         QStringLiteral("invoice فاکتور"),
         K::navigate,
         "/subscription/invoices"},
        {QStringLiteral("کیف پول"),
         "account_balance_wallet",
         QStringLiteral("موجودی و افزایش اعتبار"),
         {},
         QStringLiteral("wallet کیف"),
         K::navigate,
         "/subscription/wallet"},
        {QStringLiteral("فیلتر محتوا"),
         "filter_alt",
         {},
         {},
         QStringLiteral("filter فیلتر"),
         K::navigate,
         "/services/filters"},
        {QStringLiteral("دعوت دوستان"),
         "card_giftcard",
         {},
         {},
         QStringLiteral("referral invite دعوت"),
         K::navigate,
         "/account/referral"},
        {QStringLiteral("اطلاعات شخصی"),
         "badge",
         {},
         {},
         QStringLiteral("profile پروفایل"),
         K::navigate,
         "/account/profile"},
    };
    std::vector<DeskCommand> shown;
    for (auto& c : all)
        if (c.kind != K::navigate || !routeExists || routeExists(c.path))
            shown.push_back(std::move(c));
    return shown;
}

QCoro::Task<> reconnectIfLive(ProviderScope& scope) {
    auto engine = scope.get(dnsEngineProvider);
    if (engine->state().phase != ConnectionPhase::connected)
        co_return;
    co_await engine->disconnect();
    co_await engine->connect();
}

QCoro::Task<> setRouteEnabled(ProviderScope& scope, bool on) {
    auto routeSwitch = scope.get(kestrivonRouteSwitchProvider);
    co_await routeSwitch->setEnabled(on);
}

QCoro::Task<std::optional<QString>> setRouteEnabledTelling(ProviderScope& scope, bool on) {
    auto engine = scope.get(dnsEngineProvider);
    auto settings = scope.get(kestrivonSettingsProvider);
    RouteAsked asked{[engine] { return engine->state(); }, [settings] { return settings->state().enabled; },
                     [engine] { return engine->routeSkipped(); }};
    co_return co_await routeSwitchOutcome(setRouteEnabled(scope, on), on, std::move(asked));
}

DeskRouteSwitch::DeskRouteSwitch(ProviderScope* scope, QObject* parent)
    : QObject(parent)
    , _scope(scope)
    , _switch(scope->get(kestrivonRouteSwitchProvider)) {
    connect(_switch.get(), &KestrivonRouteSwitch::busyChanged, this, &DeskRouteSwitch::busyChanged);
}

bool DeskRouteSwitch::busy() const {
    return _switch->busy();
}

void DeskRouteSwitch::set(bool on) {
    runDetached(setRouteEnabled(*_scope, on), "route switch");
}

const Provider<DeskRouteSwitch> deskRouteSwitchProvider{"deskRouteSwitchProvider", [](ProviderScope& scope) {
                                                            return std::make_shared<DeskRouteSwitch>(&scope);
                                                        }};

DeskRouteSwitch* DeskRouteSwitch::create(QQmlEngine* engine, QJSEngine*) {
    return singletonFromScope(engine, deskRouteSwitchProvider);
}

} // namespace quelbor
