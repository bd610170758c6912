#include "app/features/kestrivon/screens/kestrivon_card.h"

#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/core/router.h"
#include "app/features/kestrivon/route_control.h"
#include "app/net/digits.h"

namespace quelbor {

namespace kestrivon_card {

namespace {
const QString success = QStringLiteral("success");
const QString warning = QStringLiteral("warning");
const QString info = QStringLiteral("info");
const QString muted = QStringLiteral("textMuted");
} // namespace

KestrivonStateLine bar(const KestrivonSettings& settings, const EngineState& state) {
    if (!settings.enabled)
        return {QStringLiteral("فقط DNS · مسیر ویژه خاموش"), muted};
    if (!state.kestrivon)
        return {QStringLiteral("مسیر ویژه روشن · با اتصال بعدی"), info};
    if (state.kestrivonUp)
        return {rightToLeft(QStringLiteral("DNS + مسیر ویژه · فعال")), success};
    return {rightToLeft(QStringLiteral("DNS + مسیر ویژه · در حال وصل شدن")), warning};
}

KestrivonStateLine dns(const EngineState& state) {
    switch (state.phase) {
    case ConnectionPhase::connected:
        return {QStringLiteral("وصل است · سرویس‌ها از رلهٔ کلبور"), success};
    case ConnectionPhase::off:
        return {QStringLiteral("قطع است"), muted};
    default:
        // failed and stopping too: the engine is on its way somewhere.
        return {QStringLiteral("در حال وصل شدن…"), warning};
    }
}

KestrivonStateLine route(const KestrivonSettings& settings, const EngineState& state) {
    if (!settings.enabled)
        return {QStringLiteral("خاموش"), muted};
    if (state.kestrivon)
        return state.kestrivonUp
                   ? KestrivonStateLine{QStringLiteral("فعال · سرور بازی وصل است"), success}
                   : KestrivonStateLine{QStringLiteral("در حال وصل شدن به سرور بازی…"), warning};
    if (state.phase == ConnectionPhase::connected)
        return {QStringLiteral("روشن · با اتصال دوباره فعال می‌شود"), info};
    return {QStringLiteral("روشن · با اتصال فعال می‌شود"), info};
}

QString routeFoot(const std::optional<KestrivonStatus>& status) {
    if (status && status->eligible && status->quotaBytes > 0)
        return toPersianDigits(formatBytes(status->leftBytes) + QStringLiteral(" از ") +
                               formatBytes(status->quotaBytes) + QStringLiteral(" این ماه مانده"));
    if (status && !status->eligible)
        return QStringLiteral("در پلن حرفه‌ای و خانواده");
    return QStringLiteral("پینگ پایدار برای بازی و ویس");
}

bool routeHasSwitch(const std::optional<KestrivonStatus>& status) {
    return !status || status->eligible;
}

} // namespace kestrivon_card

KestrivonCardModel::KestrivonCardModel(QObject* parent)
    : QObject(parent) {}

void KestrivonCardModel::start() {
    Deps d;
    auto* scope = RouteViewParts::fill(this, _deps.settings != nullptr, d, _statusWatch);
    if (!scope)
        return;
    auto router = scope->get(routerProvider);
    d.push = [router](QString path) { router->push(path); };
    attach(std::move(d));
}

void KestrivonCardModel::attach(Deps deps) {
    _deps = std::move(deps);
    connect(_deps.settings.get(), &KestrivonSettingsNotifier::changed, this, &KestrivonCardModel::changed);
    connect(_deps.connection.get(), &RouteConnection::changed, this, &KestrivonCardModel::changed);
    connect(_deps.routeSwitch.get(), &KestrivonRouteSwitch::busyChanged, this, &KestrivonCardModel::changed);
    connect(_deps.status.get(), &KestrivonStatusSource::changed, this, &KestrivonCardModel::changed);
    emit changed();
}

KestrivonStateLine KestrivonCardModel::_bar() const {
    if (!_deps.settings)
        return {};
    return kestrivon_card::bar(_deps.settings->state(), _deps.connection->state());
}
KestrivonStateLine KestrivonCardModel::_dns() const {
    if (!_deps.connection)
        return {};
    return kestrivon_card::dns(_deps.connection->state());
}
KestrivonStateLine KestrivonCardModel::_route() const {
    if (!_deps.settings)
        return {};
    return kestrivon_card::route(_deps.settings->state(), _deps.connection->state());
}
std::optional<KestrivonStatus> KestrivonCardModel::_status() const {
    return _deps.status ? _deps.status->value() : std::nullopt;
}

QString KestrivonCardModel::routeFoot() const {
    return kestrivon_card::routeFoot(_status());
}
bool KestrivonCardModel::routeHasSwitch() const {
    return kestrivon_card::routeHasSwitch(_status());
}
bool KestrivonCardModel::routeEnabled() const {
    return _deps.settings && _deps.settings->state().enabled;
}
bool KestrivonCardModel::switching() const {
    return _deps.routeSwitch && _deps.routeSwitch->busy();
}

void KestrivonCardModel::setRouteEnabled(bool on) {
    if (_deps.routeSwitch)
        runDetached(_deps.routeSwitch->setEnabled(on), "route switch");
}

void KestrivonCardModel::openRoute() {
    if (_deps.push)
        _deps.push(QStringLiteral("/account/kestrivon"));
}

} // namespace quelbor
