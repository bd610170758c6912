#include "app/features/home/desk_home.h"

#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/core/router.h"
#include "app/features/billing/subscription_controller.h"
#include "app/features/dns/dns_engine.h"
#include "app/features/kestrivon/exits/exit_picker.h"
#include "app/features/services/services_controller.h"
#include "app/features/shell/desk_actions.h"
#include "app/net/digits.h"
#include "app/net/session.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace quelbor {

namespace home {

namespace {
bool busyPhase(ConnectionPhase p) {
    return p == ConnectionPhase::enrolling || p == ConnectionPhase::starting ||
           p == ConnectionPhase::stopping || p == ConnectionPhase::awaitingPermission;
}
QString persian(qint64 n) {
    return toPersianDigits(QString::number(n));
}
} // namespace

QString greeting(const std::optional<Account>& account) {
    if (account && account->firstName) {
        const QString name = account->firstName->trimmed();
        if (!name.isEmpty())
            return QStringLiteral("سلام، ") + name;
    }
    return QStringLiteral("خانه");
}

int gridFor(double width) {
    if (width >= 1120)
        return 2;
    return width >= 760 ? 1 : 0;
}

double orbSize(double blockWidth) {
    return blockWidth >= 640 ? 210 : 180;
}

bool orbBeside(double blockWidth) {
    return blockWidth >= 560;
}

bool lanesSideBySide(double laneWidth) {
    return laneWidth >= 620;
}

HeroView hero(const EngineState& state) {
    const auto p = state.phase;
    const bool connected = p == ConnectionPhase::connected;
    const bool busy = busyPhase(p);
    const ConnectionStateView cs = connectionState(state);
    HeroView h;
    if (connected && state.resolverSilent)
        h.tint = QStringLiteral("danger");
    else if (connected)
        h.tint = state.kestrivon ? QStringLiteral("routeFixed") : QStringLiteral("brand");
    else if (p == ConnectionPhase::failed)
        h.tint = QStringLiteral("danger");
    h.pill = connected && state.resolverSilent ? QStringLiteral("بی‌پاسخ")
             : connected                       ? QStringLiteral("متصل")
             : busy                            ? QStringLiteral("در جریان")
             : p == ConnectionPhase::failed    ? QStringLiteral("خطا")
                                               : QStringLiteral("قطع");
    h.pillTone = cs.tone;
    h.pillPulse = connected || busy;
    h.title = cs.label;
    h.detail = cs.detail;
    h.figures = connected;
    if (state.latency)
        h.latencyMs = std::chrono::duration_cast<std::chrono::milliseconds>(*state.latency).count();
    h.answered = state.queriesAnswered;
    h.blocked = state.queriesBlocked;
    h.mainLabel = connected ? QStringLiteral("قطع اتصال")
                  : busy    ? QStringLiteral("لغو")
                            : QStringLiteral("اتصال");
    h.mainKind = connected ? QStringLiteral("standard") : QStringLiteral("accent");
    h.toggleOffered = p != ConnectionPhase::stopping;
    h.routed = state.kestrivon;
    // The orb of a resolver that answers nothing looks as a failure does.
    h.orbPhase = phaseName(connected && state.resolverSilent ? ConnectionPhase::failed : p);
    h.notice = state.notice.value_or(QString());
    h.noticeTone = state.resolverSilent ? QStringLiteral("warning") : QStringLiteral("info");
    return h;
}

LaneView dnsLane(const EngineState& state) {
    if (state.phase == ConnectionPhase::connected && state.resolverSilent)
        return {QStringLiteral("بی‌پاسخ · سرور DNS در دسترس نیست"), false};
    const bool connected = state.phase == ConnectionPhase::connected;
    return {connected ? QStringLiteral("فعال · همهٔ سرویس‌ها از مسیر درست")
                      : QStringLiteral("همراه هر اتصال روشن می‌شود"),
            connected};
}

LaneView routeLane(const EngineState& state, const KestrivonSettings& settings,
                   const std::optional<QString>& reason) {
    const RouteStateView rs = routeState(state, settings.enabled, reason);
    if (rs.reason)
        return {*rs.reason, false};
    LaneView lane{rs.label, rs.live};
    if (!settings.apps.isEmpty())
        lane.subtitle += QStringLiteral("، ") + persian(settings.apps.size()) + QStringLiteral(" برنامه");
    return lane;
}

ExitLaneView exitLane(const std::optional<KestrivonStatus>& status, const std::optional<QString>& chosen) {
    ExitLaneView v;
    if (!status || status->exits.isEmpty())
        return v;
    v.shown = true;
    v.name = kestrivonExitName(*status, chosen);
    if (chosen) {
        if (const auto exit = status->exitById(chosen)) {
            v.automatic = false;
            v.flag = exit_picker::flagAsset(exit->countryCode);
            v.code = exit->countryCode.toUpper();
        }
    }
    if (const auto inUse = kestrivonExitInUse(*status, chosen); inUse && inUse->pingMs) {
        v.pingLevel = exit_picker::qualityLevel(*inUse->pingMs);
        v.pingTone = exit_picker::qualityColor(v.pingLevel);
        v.ping = exit_picker::pingText(inUse->pingMs);
    }
    return v;
}

QString uptimeText(const std::optional<QDateTime>& connectedAt, const QDateTime& now) {
    std::optional<std::chrono::seconds> d;
    if (connectedAt)
        d = std::chrono::seconds(connectedAt->secsTo(now));
    return toPersianDigits(formatUptime(d));
}

PlanCardView planCard(const std::optional<billing::SubscriptionView>& view, bool loading) {
    PlanCardView c;
    const std::optional<billing::Subscription> sub = view ? view->current() : std::nullopt;
    if (!sub) {
        c.loading = loading;
        c.tone = QStringLiteral("textMuted");
        c.days = QStringLiteral("∞");
        c.planName = QStringLiteral("بدون اشتراک");
        c.line = QStringLiteral("برای استفاده، یک پلن انتخاب کنید");
        c.button = QStringLiteral("دیدن پلن‌ها");
        c.buttonAccent = true;
        return c;
    }
    c.hasSubscription = true;
    const qint64 period = sub->period == billing::BillingPeriod::yearly ? 365 : 30;
    c.urgent = !sub->isFree && sub->daysRemaining && *sub->daysRemaining >= 0 && *sub->daysRemaining <= 7;
    const bool grace = sub->graceUntilJalali.has_value();
    c.tone = c.urgent || grace ? QStringLiteral("warning") : QStringLiteral("accent");
    if (sub->daysRemaining) {
        c.fraction =
            std::clamp(static_cast<double>(*sub->daysRemaining) / static_cast<double>(period), 0.0, 1.0);
        c.days = persian(*sub->daysRemaining);
    } else {
        c.fraction = 1;
        c.days = QStringLiteral("∞");
    }
    c.planName = sub->planName;
    if (grace)
        c.line = QStringLiteral("در مهلت ارفاقی تا ") + toPersianDigits(*sub->graceUntilJalali);
    else if (sub->expiresAtJalali)
        c.line = QStringLiteral("تا ") + toPersianDigits(*sub->expiresAtJalali);
    else
        c.line = billing::label(sub->status);
    c.button = c.urgent || grace ? QStringLiteral("تمدید") : QStringLiteral("مدیریت اشتراک");
    c.buttonAccent = c.urgent;
    return c;
}

QuotaCardView quotaCard(const std::optional<KestrivonStatus>& status, bool failed) {
    QuotaCardView q;
    if (!status) {
        q.mode = failed ? QStringLiteral("failed") : QStringLiteral("loading");
        return q;
    }
    if (!status->eligible) {
        q.mode = QStringLiteral("promotion");
        return q;
    }
    q.mode = QStringLiteral("eligible");
    q.usedUp = status->quotaBytes >= 1 && status->leftBytes <= 0;
    q.ringTone = q.usedUp       ? QStringLiteral("danger")
                 : status->warn ? QStringLiteral("warning")
                                : QStringLiteral("route");
    q.fraction = status->fraction();
    q.percent = persian(std::llround(q.fraction * 100)) + QStringLiteral("٪");
    q.left = toPersianDigits(formatBytes(status->leftBytes));
    q.of = QStringLiteral("مانده از ") + toPersianDigits(formatBytes(status->quotaBytes));
    return q;
}

LiveCardView liveCard(const EngineState& state, const Telemetry& telemetry) {
    LiveCardView v;
    v.connected = state.phase == ConnectionPhase::connected;
    v.chart = v.connected && !telemetry.empty();
    v.routed = state.kestrivon;
    if (!v.chart) {
        v.placeholder =
            v.connected
                ? QStringLiteral("در حال جمع‌آوری…")
                : QStringLiteral(
                      "پس از اتصال، فعالیت این دستگاه اینجا زنده دیده می‌شود");
        return v;
    }
    v.dnsLegend =
        toPersianDigits(QStringLiteral("DNS · ") + QString::number(telemetry.queryRate.last(), 'f', 1) +
                        QStringLiteral(" در ثانیه"));
    if (v.routed) {
        const double down = telemetry.routeDown.isEmpty() ? 0 : telemetry.routeDown.last();
        const double up = telemetry.routeUp.isEmpty() ? 0 : telemetry.routeUp.last();
        v.routeLegend = toPersianDigits(QStringLiteral("مسیر ویژه · ") + formatRate(down + up));
    }
    return v;
}

NetworkCardView networkCard(const IpRegistrarState& state) {
    NetworkCardView v;
    switch (state.phase) {
    case RegistrarPhase::idle:
        if (state.status && state.status->currentIpRegistered) {
            v.pill = QStringLiteral("ثبت شده");
            v.pillTone = QStringLiteral("success");
        } else {
            v.pill = QStringLiteral("ثبت نشده");
            v.pillTone = QStringLiteral("textMuted");
        }
        break;
    case RegistrarPhase::proving:
        v.pill = QStringLiteral("در حال ثبت");
        v.pillTone = QStringLiteral("warning");
        break;
    case RegistrarPhase::registered:
        v.pill = QStringLiteral("ثبت شده");
        v.pillTone = QStringLiteral("success");
        break;
    case RegistrarPhase::refused:
        v.pill = QStringLiteral("ثبت نشد");
        v.pillTone = QStringLiteral("danger");
        break;
    }
    const auto& s = state.status;
    v.ip = s && s->currentIp && !s->currentIp->isEmpty() ? *s->currentIp : QStringLiteral("—");
    v.org = s && s->currentIpOrg && !s->currentIpOrg->trimmed().isEmpty()
                ? *s->currentIpOrg
                : QStringLiteral("اینترنت این دستگاه");
    if (state.phase == RegistrarPhase::refused && state.message)
        v.error = *state.message;
    if (s && s->maxIps > 0) {
        v.meter = true;
        v.count = persian(s->activeCount) + QStringLiteral(" از ") + persian(s->maxIps);
        v.fraction =
            std::clamp(static_cast<double>(s->activeCount) / static_cast<double>(s->maxIps), 0.0, 1.0);
    }
    return v;
}

ServicesCardView servicesCard(const std::optional<ProfileState>& profile) {
    ServicesCardView v;
    if (!profile) {
        v.loading = true;
        return v;
    }
    int all = 0, on = 0;
    for (const auto& category : profile->categories)
        for (const auto& service : category.services) {
            ++all;
            if (!service.enabled)
                continue;
            ++on;
            if (v.marks.size() < shownMarks)
                v.marks.push_back(service);
        }
    if (all > 0)
        v.subtitle = persian(on) + QStringLiteral(" از ") + persian(all) + QStringLiteral(" روشن");
    if (on > shownMarks)
        v.more = QStringLiteral("+") + persian(on - shownMarks);
    return v;
}

} // namespace home

DeskHome::DeskHome(ProviderScope& scope, QObject* parent)
    : QObject(parent)
    , _scope(scope)
    , _engine(scope.get(dnsEngineProvider))
    , _router(scope.get(routerProvider)) {
    const auto relay = [this] { emit changed(); };
    connect(_engine.get(), &DnsEngine::stateChanged, this, relay);
    connect(&scope.read(kestrivonSettingsProvider), &KestrivonSettingsNotifier::changed, this, relay);
    connect(&scope.read(billing::subscriptionControllerProvider), &billing::Loadable::changed, this, relay);
    connect(&scope.read(accountProvider), &AccountController::changed, this, relay);
    connect(&scope.read(ipRegistrarProvider), &IpRegistrar::stateChanged, this, relay);
    connect(&scope.read(servicesControllerProvider), &ServicesController::changed, this, relay);
    connect(&scope.read(deskTelemetryProvider), &DeskTelemetry::changed, this, relay);
}

const EngineState& DeskHome::_engineState() const {
    return _preview ? *_preview : _engine->state();
}

void DeskHome::previewEngineState(std::optional<EngineState> state) {
    _preview = std::move(state);
    emit changed();
}

const KestrivonSettings& DeskHome::_settings() const {
    return _scope.read(kestrivonSettingsProvider).state();
}

const DeskHomeTexts& DeskHome::texts() {
    static const DeskHomeTexts all{
        .ping = QStringLiteral("پینگ تا سرور"),
        .uptime = QStringLiteral("مدت اتصال"),
        .answered = QStringLiteral("پاسخ‌های DNS"),
        .blocked = QStringLiteral("مسدود شده"),
        .route = QStringLiteral("مسیر ویژه"),
        .smartDns = rightToLeft(QStringLiteral("DNS هوشمند")),
        .exitServer = QStringLiteral("سرور مسیر ویژه"),
        .close = QStringLiteral("بستن"),
        .planTitle = QStringLiteral("اشتراک"),
        .days = QStringLiteral("روز"),
        .quotaTitle = QStringLiteral("حجم مسیر ویژه"),
        .quotaSubtitle = QStringLiteral("این ماه"),
        .quotaUnavailable = QStringLiteral("اطلاعات حجم در دسترس نیست"),
        .quotaPromotion = QStringLiteral(
            "مسیر ویژه همراه پلن حرفه‌ای و خانواده است: پینگ کمتر و ویس پایدار برای بازی و دیسکورد."),
        .quotaUsedUp = QStringLiteral("حجم این ماه تمام شده"),
        .liveTitle = QStringLiteral("فعالیت زنده"),
        .liveSubtitle = QStringLiteral("دو دقیقهٔ اخیر"),
        .live = QStringLiteral("زنده"),
        .networkTitle = QStringLiteral("شبکهٔ شما"),
        .registeredNetworks = QStringLiteral("شبکه‌های ثبت‌شده"),
        .servicesTitle = QStringLiteral("سرویس‌ها"),
    };
    return all;
}

QString DeskHome::title() const {
    return home::greeting(_scope.read(accountProvider).current());
}

QString DeskHome::subtitle() const {
    return connectionState(_engineState()).detail;
}

QVariantMap DeskHome::heroView() const {
    const home::HeroView h = home::hero(_engineState());
    return {{"tint", h.tint},
            {"pill", h.pill},
            {"pillTone", h.pillTone},
            {"pillPulse", h.pillPulse},
            {"title", h.title},
            {"detail", h.detail},
            {"figures", h.figures},
            {"hasLatency", h.latencyMs.has_value()},
            {"latency", h.latencyMs.value_or(0)},
            {"answered", h.answered},
            {"blocked", h.blocked},
            {"mainLabel", h.mainLabel},
            {"mainKind", h.mainKind},
            {"toggleOffered", h.toggleOffered},
            {"routed", h.routed},
            {"notice", h.notice},
            {"noticeTone", h.noticeTone},
            {"phase", phaseName(_engineState().phase)},
            {"orbPhase", h.orbPhase}};
}

namespace {
QVariantMap laneMap(const home::LaneView& lane) {
    return {{"subtitle", lane.subtitle}, {"active", lane.active}};
}
} // namespace

QVariantMap DeskHome::dnsLaneView() const {
    return laneMap(home::dnsLane(_engineState()));
}

QVariantMap DeskHome::routeLaneView() const {
    const EngineState& engine = _engineState();
    const std::optional<QString> skipped = _preview ? std::nullopt : _engine->routeSkipped();
    const std::optional<QString> reason =
        routeOffReason(engine, _settings().enabled, skipped, _status ? _status->value() : std::nullopt);
    return laneMap(home::routeLane(engine, _settings(), reason));
}

bool DeskHome::routeEnabled() const {
    return _settings().enabled;
}

QVariantMap DeskHome::exitLaneView() const {
    const auto v = home::exitLane(_status ? _status->value() : std::nullopt, _settings().exit);
    return {
        {"shown", v.shown},         {"name", v.name},           {"flag", v.flag},         {"code", v.code},
        {"automatic", v.automatic}, {"pingLevel", v.pingLevel}, {"pingTone", v.pingTone}, {"ping", v.ping}};
}

QVariantMap DeskHome::planView() const {
    const auto& c = _scope.read(billing::subscriptionControllerProvider);
    const auto v = home::planCard(c.value(), c.reading() || (!c.hasValue() && !c.error()));
    return {{"loading", v.loading}, {"hasSubscription", v.hasSubscription},
            {"tone", v.tone},       {"fraction", v.fraction},
            {"days", v.days},       {"planName", v.planName},
            {"line", v.line},       {"urgent", v.urgent},
            {"button", v.button},   {"buttonAccent", v.buttonAccent}};
}

QVariantMap DeskHome::quotaView() const {
    const std::optional<KestrivonStatus> status = _status ? _status->value() : std::nullopt;
    const auto v = home::quotaCard(status, !status && _status && _status->error());
    return {{"mode", v.mode},       {"ringTone", v.ringTone}, {"fraction", v.fraction},
            {"percent", v.percent}, {"left", v.left},         {"of", v.of},
            {"usedUp", v.usedUp}};
}

QVariantMap DeskHome::liveView() const {
    const auto v = home::liveCard(_engineState(), _scope.read(deskTelemetryProvider).state());
    return {{"connected", v.connected}, {"chart", v.chart},   {"placeholder", v.placeholder},
            {"dnsLegend", v.dnsLegend}, {"routed", v.routed}, {"routeLegend", v.routeLegend}};
}

QVariantMap DeskHome::networkView() const {
    const auto v = home::networkCard(_scope.read(ipRegistrarProvider).state());
    return {{"pill", v.pill},   {"pillTone", v.pillTone}, {"ip", v.ip},       {"org", v.org},
            {"error", v.error}, {"meter", v.meter},       {"count", v.count}, {"fraction", v.fraction}};
}

QVariantMap DeskHome::servicesView() const {
    const auto v = home::servicesCard(_scope.read(servicesControllerProvider).profile());
    QVariantList marks;
    for (const auto& s : v.marks)
        marks.push_back(QVariantMap{
            {"key", s.key.value_or(QString())}, {"icon", s.icon.value_or(QString())}, {"name", s.name}});
    return {{"loading", v.loading}, {"subtitle", v.subtitle}, {"marks", marks}, {"more", v.more}};
}

QString DeskHome::uptimeText() const {
    return home::uptimeText(_engineState().connectedAt, QDateTime::currentDateTimeUtc());
}

void DeskHome::watch() {
    ++_watchers;
    _scope.read(billing::subscriptionControllerProvider).watch();
    if (!_status) {
        _statusWatch = _scope.watch(kestrivonStatusProvider);
        _status = _scope.get(kestrivonStatusProvider);
        connect(_status.get(), &KestrivonStatusSource::changed, this, &DeskHome::changed);
        _status->reload();
    }
    _scope.read(accountProvider).load();
    _scope.read(servicesControllerProvider).ensureLoaded();
}

void DeskHome::unwatch() {
    if (_watchers > 0)
        --_watchers;
    _scope.read(billing::subscriptionControllerProvider).unwatch();
    if (_watchers == 0 && _status) {
        disconnect(_status.get(), nullptr, this, nullptr);
        _status.reset();
        _statusWatch.cancel();
    }
}

void DeskHome::toggle() {
    if (_engineState().phase == ConnectionPhase::stopping)
        return;
    runDetached(_engine->toggle(), "home toggle");
}

void DeskHome::setRoute(bool on) {
    // The switch here tells why the route did not start, as the route page does.
    runDetached(
        [](QPointer<DeskHome> self, QCoro::Task<std::optional<QString>> change) -> QCoro::Task<> {
            const std::optional<QString> reason = co_await std::move(change);
            if (self && reason)
                emit self->snack(QStringLiteral("neutral"), *reason);
        }(QPointer<DeskHome>(this), setRouteEnabledTelling(_scope, on)),
        "home route switch");
}

void DeskHome::go(const QString& path) {
    _router->go(path);
}

void DeskHome::reloadRouteStatus() {
    if (_status)
        _status->reload();
}

void DeskHome::refresh() {
    QPointer<DeskHome> self(this);
    runDetached(
        [](QPointer<DeskHome> self) -> QCoro::Task<> {
            co_await self->refreshTask();
            if (self)
                emit self->refreshed();
        }(self),
        "home refresh");
}

QCoro::Task<> DeskHome::refreshTask() {
    // The old values stay on the cards while these load again.
    _scope.read(billing::subscriptionControllerProvider).refreshDetached();
    if (_status)
        _status->reload();
    auto services = _scope.get(servicesControllerProvider);
    co_await services->refresh();
}

const Provider<DeskHome> deskHomeProvider{
    "deskHomeProvider", [](ProviderScope& scope) { return std::make_shared<DeskHome>(scope); }};

DeskHome* DeskHome::create(QQmlEngine* engine, QJSEngine*) {
    return singletonFromScope(engine, deskHomeProvider);
}

} // namespace quelbor
