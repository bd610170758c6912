#include "app/features/kestrivon/screens/route_page_model.h"

#include "app/features/kestrivon/route_control.h"

#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/core/retrying.h"
#include "app/core/router.h"
#include "app/features/billing/billing_hub.h"
#include "app/features/billing/wallet_controller.h"
#include "app/features/dns/dns_engine.h"
#include "app/features/kestrivon/kestrivon.h"
#include "app/features/kestrivon/kestrivon_api.h"
#include "app/features/shell/desk_actions.h"
#include "app/features/shell/telemetry.h"
#include "app/net/api_exception.h"
#include "app/net/digits.h"

#include <QDebug>
#include <QMetaMethod>
#include <QMetaProperty>

namespace quelbor {

namespace {

QString toneName(route_page::BannerAction a) {
    switch (a) {
    case route_page::BannerAction::apply:
        return QStringLiteral("apply");
    case route_page::BannerAction::connect:
        return QStringLiteral("connect");
    case route_page::BannerAction::none:
        break;
    }
    return {};
}

} // namespace

RoutePageModel::RoutePageModel(QObject* parent)
    : QObject(parent) {}

RoutePageModel::~RoutePageModel() {
    for (const auto& c : _links)
        disconnect(c);
}

void RoutePageModel::attach(Deps deps) {
    for (const auto& c : _links)
        disconnect(c);
    _links.clear();
    _deps = std::move(deps);
    if (_deps.settings)
        _links.push_back(connect(_deps.settings.get(), &KestrivonSettingsNotifier::changed, this, [this] {
            // Only the chosen list changes the rows.
            if (_deps.settings->state().apps != _rowsChosen)
                _syncTiles();
            _tell(routeGroup | appsGroup | exitGroup | optionsGroup);
        }));
    if (_deps.routeSwitch)
        _links.push_back(connect(_deps.routeSwitch.get(), &DeskRouteSwitch::busyChanged, this,
                                 [this] { _tell(routeGroup); }));
    _statusMadeHere = !_deps.status && _deps.api;
    if (_statusMadeHere) {
        // A page without a scope (tests) reads the status the same way, from its own source.
        auto api = _deps.api;
        auto rule = _deps.retry;
        _deps.status = std::make_shared<KestrivonStatusSource>([api, rule] {
            return loadWithRetry<KestrivonStatus>(
                rule, std::function<QCoro::Task<KestrivonStatus>()>([api] { return api->status(); }));
        });
    }
    if (_deps.status)
        _links.push_back(connect(_deps.status.get(), &KestrivonStatusSource::changed, this,
                                 [this] { _tell(routeGroup | exitGroup | quotaGroup); }));
    // What the page read before reads from the new parts now; from here on
    // each group is compared with this.
    _told = {};
    _tell(~0u);
}

void RoutePageModel::start() {
    if (_started)
        return;
    _started = true;
    bool fresh = _statusMadeHere; // a status made just now is loading already
    if (!_deps.settings) {
        ProviderScope* scope = scopeOf(this);
        if (!scope)
            return;
        auto engine = scope->get(dnsEngineProvider);
        auto telemetry = scope->get(deskTelemetryProvider);
        Deps d;
        d.settings = scope->get(kestrivonSettingsProvider);
        d.api = scope->get(kestrivonApiProvider);
        d.platform = scope->get(kestrivonPlatformProvider);
        d.routeSwitch = scope->get(deskRouteSwitchProvider);
        d.choice = scope->get(kestrivonAppChoiceProvider);
        // The one status every route view reads; watched while the page lives.
        // One that another view made already is read again for this visit.
        fresh = !scope->contains(kestrivonStatusProvider);
        _statusWatch = scope->watch(kestrivonStatusProvider);
        d.status = scope->get(kestrivonStatusProvider);
        d.engine = [engine] { return engine->state(); };
        d.telemetry = [telemetry] { return telemetry->state(); };
        d.reconnectIfLive = [scope] { return reconnectIfLive(*scope); };
        d.toggleEngine = [engine] { return engine->toggle(); };
        d.setRouteEnabled = [scope](bool on) { return quelbor::setRouteEnabled(*scope, on); };
        d.walletChanged = [scope] { scope->read(billing::walletControllerProvider).invalidate(); };
        auto router = scope->get(routerProvider);
        d.hasPage = [router](const QString& path) { return router->hasPage(path); };
        d.routeSkipped = [engine] { return engine->routeSkipped(); };
        d.retry = scope->retryRule();
        attach(std::move(d));
        _links.push_back(connect(engine.get(), &DnsEngine::stateChanged, this, [this] { followEngine(); }));
        _links.push_back(
            connect(telemetry.get(), &DeskTelemetry::changed, this, [this] { followTelemetry(); }));
    }
    _startLoads(!fresh && !(_deps.status && _deps.status->loading()), true, true, true);
}

void RoutePageModel::refresh() {
    _startLoads(true, true, false, true);
}

int RoutePageModel::loading() const {
    return _running + (_deps.status && _deps.status->loading() ? 1 : 0);
}

const std::optional<KestrivonStatus>& RoutePageModel::status() const {
    static const std::optional<KestrivonStatus> none;
    return _deps.status ? _deps.status->value() : none;
}

void RoutePageModel::followEngine() {
    _tell(routeGroup | appsGroup | liveGroup);
}

void RoutePageModel::followTelemetry() {
    _tell(liveGroup);
}

EngineState RoutePageModel::_engine() const {
    return _deps.engine ? _deps.engine() : EngineState::initial();
}

QSet<QString> RoutePageModel::_selection() const {
    if (!_deps.settings)
        return {};
    const QStringList& apps = _deps.settings->state().apps;
    return QSet<QString>(apps.begin(), apps.end());
}

// --- loads

template <class T> QCoro::Task<T> RoutePageModel::_retrying(std::function<QCoro::Task<T>()> load) {
    return loadWithRetry<T>(_deps.retry, std::move(load));
}

void RoutePageModel::_startLoads(bool status, bool apps, bool profiles, bool supported) {
    if (status && _deps.status)
        _deps.status->reload();
    if (apps && _deps.platform)
        runDetached(_loadApps(), "route page applications");
    if (profiles && _deps.api)
        runDetached(_loadProfiles(), "route page profiles");
    if (supported && _deps.api)
        runDetached(_loadSupported(), "route page supported");
}

QCoro::Task<> RoutePageModel::_loadApps() {
    const quint64 load = ++_appsLoad;
    QPointer<RoutePageModel> self(this);
    auto platform = _deps.platform;
    _appsLoading = true;
    ++_running;
    _tell(appsGroup);
    std::optional<QList<PickableApp>> apps;
    try {
        auto task = _retrying<QList<PickableApp>>(
            std::function<QCoro::Task<QList<PickableApp>>()>([platform] { return platform->apps(); }));
        apps = co_await std::move(task);
    } catch (const std::exception& e) {
        qDebug().noquote() << "kestrivon: applications not read (" + QString::fromUtf8(e.what()) + ")";
    }
    if (!self)
        co_return;
    --_running;
    if (load != _appsLoad)
        co_return;
    _appsLoading = false;
    _appsFailed = !apps;
    if (apps)
        _apps = std::move(apps);
    _syncTiles();
    _tell(appsGroup | liveGroup);
    if (_apps && _iconsFor != load) {
        _iconsFor = load;
        co_await _loadIcons();
    }
}

QCoro::Task<> RoutePageModel::_loadIcons() {
    QPointer<RoutePageModel> self(this);
    const quint64 load = _iconsFor;
    const QList<PickableApp> apps = *_apps;
    QHash<QString, QByteArray> icons;
    try {
        icons = co_await _deps.platform->icons(apps);
    } catch (const std::exception&) {
        co_return; // the initials stay
    }
    if (!self || load != _iconsFor || icons.isEmpty())
        co_return;
    for (auto it = icons.cbegin(); it != icons.cend(); ++it)
        if (!it.value().isEmpty())
            _icons.insert(it.key(), QStringLiteral("data:image/png;base64,") +
                                        QString::fromLatin1(it.value().toBase64()));
    _syncTiles();
}

QCoro::Task<> RoutePageModel::_loadProfiles() {
    const quint64 load = ++_profilesLoad;
    QPointer<RoutePageModel> self(this);
    auto api = _deps.api;
    ++_running;
    std::optional<QList<KestrivonProfile>> listed;
    try {
        auto task = _retrying<QList<KestrivonProfile>>(
            std::function<QCoro::Task<QList<KestrivonProfile>>()>([api] { return api->listed(); }));
        listed = co_await std::move(task);
    } catch (const std::exception& e) {
        qDebug().noquote() << "kestrivon: profiles not read (" + QString::fromUtf8(e.what()) + ")";
    }
    if (!self)
        co_return;
    --_running;
    if (load != _profilesLoad)
        co_return;
    // Loading or failed: nothing counts as supported.
    _profiles = listed ? route_page::profileMap(*listed) : route_page::ProfileMap{};
    _syncTiles();
    _tell(appsGroup);
}

QCoro::Task<> RoutePageModel::_loadSupported() {
    const quint64 load = ++_supportedLoad;
    QPointer<RoutePageModel> self(this);
    auto api = _deps.api;
    ++_running;
    std::optional<QStringList> names;
    try {
        auto task = _retrying<QStringList>(
            std::function<QCoro::Task<QStringList>()>([api] { return api->supported(); }));
        names = co_await std::move(task);
    } catch (const std::exception& e) {
        qDebug().noquote() << "kestrivon: supported list not read (" + QString::fromUtf8(e.what()) + ")";
    }
    if (!self)
        co_return;
    --_running;
    if (load != _supportedLoad)
        co_return;
    _supported = std::move(names);
    _tell(supportedGroup);
}

// --- page

bool RoutePageModel::routeEnabled() const {
    return _deps.settings && _deps.settings->state().enabled;
}

bool RoutePageModel::switchBusy() const {
    return _deps.routeSwitch && _deps.routeSwitch->busy();
}

QVariantMap RoutePageModel::bannerView() const {
    const route_page::Banner b = route_page::banner(
        _engine(), _deps.settings ? _deps.settings->state() : KestrivonSettings{}, _routeSkipped());
    return {{"title", b.title},
            {"active", b.active},
            {"tone", b.tone},
            {"text", b.text},
            {"action", toneName(b.action)}};
}

QVariantMap RoutePageModel::texts() {
    return {
        {"title", QStringLiteral("مسیر ویژه")},
        {"subtitle",
         QStringLiteral(
             "مسیر اختصاصی و کمپینگ برای بازی‌ها، ویس دیسکورد و برنامه‌هایی که "
             "انتخاب می‌کنید")},
        {"switchName", QStringLiteral("مسیر ویژه")},
        {"on", QStringLiteral("روشن")},
        {"off", QStringLiteral("خاموش")},
        {"apply", QStringLiteral("اعمال الان")},
        {"connect", QStringLiteral("اتصال")},
        {"close", QStringLiteral("بستن")},
        {"promoTitle",
         QStringLiteral("مسیر ویژه همراه پلن حرفه‌ای و خانواده")},
        {"promoPoints",
         QStringList{
             QStringLiteral("پینگ کمتر و پایدارتر در بازی‌های آنلاین"),
             QStringLiteral("ویس دیسکورد بدون قطع و وصل"),
             QStringLiteral(
                 "خودتان انتخاب می‌کنید کدام برنامه‌ها از این مسیر بروند"),
             QStringLiteral(
                 "بقیهٔ اینترنت مستقیم می‌ماند و DNS هوشمند هم سر جایش است")}},
        {"promoButton", QStringLiteral("دیدن پلن‌ها")},
        {"appsTitle", QStringLiteral("برنامه‌های مسیر ویژه")},
        {"modes", QStringList{QStringLiteral("همهٔ برنامه‌ها"), QStringLiteral("فقط انتخابی")}},
        {"searchHint", QStringLiteral("جستجوی برنامه یا بازی")},
        {"appsFailed", QStringLiteral("فهرست برنامه‌ها خوانده نشد")},
        {"retry", QStringLiteral("دوباره")},
        {"supportedTag", QStringLiteral("پشتیبانی‌شده")},
        {"gameTag", QStringLiteral("بازی")},
        {"serverTitle", QStringLiteral("سرور")},
        {"changeServer", QStringLiteral("تغییر سرور")},
        {"liveTitle", QStringLiteral("ترافیک زنده")},
        {"liveSubtitle", QStringLiteral("شمارش همین دستگاه")},
        {"livePill", QStringLiteral("زنده")},
        {"down", QStringLiteral("دریافت")},
        {"up", QStringLiteral("ارسال")},
        {"settingsTitle", QStringLiteral("تنظیمات")},
        {"killTitle", QStringLiteral("کیل سوییچ")},
        {"killText",
         QStringLiteral(
             "اگر مسیر قطع شود، ترافیک برنامه‌ها تا برگشتن آن صبر می‌کند و مستقیم "
             "بیرون نمی‌رود.")},
        {"mtuTitle", toPersianDigits(QStringLiteral("بستهٔ کوچک (MTU 1280)"))},
        {"mtuText",
         QStringLiteral(
             "اگر ویس قطع و وصل می‌شود یا روی اینترنت همراه وصل نمی‌شود، روشن "
             "کنید.")},
        {"supportedTitle", QStringLiteral("پشتیبانی‌شده‌ها")},
        {"supportedSubtitle",
         QStringLiteral("برای این‌ها مسیر از قبل تنظیم شده است")},
        {"quotaTitle", QStringLiteral("حجم این ماه")},
        {"used", QStringLiteral("مصرف")},
        {"cancel", QStringLiteral("انصراف")},
        {"buy", QStringLiteral("خرید")},
    };
}

std::optional<QString> RoutePageModel::_routeSkipped() const {
    if (!_deps.routeSkipped)
        return std::nullopt;
    return routeOffReason(_engine(), routeEnabled(), _deps.routeSkipped(), status());
}

// The page that asked for the route says why it did not start.
QCoro::Task<> RoutePageModel::_routeAsked(QCoro::Task<> change) {
    QPointer<RoutePageModel> self(this);
    co_await std::move(change);
    if (!self || !routeEnabled())
        co_return;
    const EngineState engine = _engine();
    if (engine.phase != ConnectionPhase::connected || engine.kestrivon)
        co_return;
    if (const auto skipped = _routeSkipped())
        emit snack(QStringLiteral("neutral"), *skipped);
}

void RoutePageModel::setRouteEnabled(bool on) {
    if (!eligible() || !_deps.setRouteEnabled)
        return;
    if (on)
        runDetached(_routeAsked(_deps.setRouteEnabled(on)), "route switch");
    else
        runDetached(_deps.setRouteEnabled(on), "route switch");
}

void RoutePageModel::bannerAction() {
    const route_page::Banner b = route_page::banner(
        _engine(), _deps.settings ? _deps.settings->state() : KestrivonSettings{}, _routeSkipped());
    if (b.action == route_page::BannerAction::apply && _deps.reconnectIfLive)
        runDetached(_routeAsked(_deps.reconnectIfLive()), "route apply");
    else if (b.action == route_page::BannerAction::connect && _deps.toggleEngine)
        runDetached(_deps.toggleEngine(), "route banner connect");
}

// --- applications panel

QString RoutePageModel::appsState() const {
    if (_appsFailed && !_appsLoading)
        return QStringLiteral("failed");
    return _apps ? QStringLiteral("list") : QStringLiteral("loading");
}

QList<PickableApp> RoutePageModel::visible() const {
    if (!_apps)
        return {};
    return route_page::visibleApps(*_apps, _profiles, _selection(), _query, _filter);
}

QVariantList RoutePageModel::tiles() const {
    const QSet<QString> selection = _selection();
    QVariantList out;
    int index = 0;
    for (const PickableApp& app : visible()) {
        const auto profile = route_page::profileOf(app, _profiles);
        out.push_back(QVariantMap{{"key", app.key},
                                  {"name", route_page::tileName(app.label)},
                                  {"label", app.label},
                                  {"latin", route_page::isLatin(app.label)},
                                  {"tag", profile    ? QStringLiteral("supported")
                                          : app.game ? QStringLiteral("game")
                                                     : QString()},
                                  {"profile", profile.value_or(QString())},
                                  {"chosen", selection.contains(app.key)},
                                  {"icon", _icons.value(app.key)},
                                  {"initial", route_page::initialOf(app.label)},
                                  {"delay", route_page::appearDelayMs(index)}});
        ++index;
    }
    return out;
}

void RoutePageModel::_syncTiles() {
    _rowsChosen = _deps.settings ? _deps.settings->state().apps : QStringList{};
    _tileModel.setRows(tiles());
}

void RoutePageModel::_tell(unsigned groups) {
    using Signal = void (RoutePageModel::*)();
    static constexpr std::array<Signal, groupCount> tellers{
        &RoutePageModel::routeChanged, &RoutePageModel::appsChanged,    &RoutePageModel::exitChanged,
        &RoutePageModel::liveChanged,  &RoutePageModel::optionsChanged, &RoutePageModel::supportedChanged,
        &RoutePageModel::quotaChanged,
    };
    // A group's properties are those its signal notifies.
    static const std::array<QList<QMetaProperty>, groupCount> properties = [] {
        std::array<QList<QMetaProperty>, groupCount> out;
        const QMetaObject& meta = staticMetaObject;
        for (int g = 0; g < groupCount; ++g) {
            const int signal = QMetaMethod::fromSignal(tellers[g]).methodIndex();
            for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
                if (meta.property(i).notifySignalIndex() == signal)
                    out[g].push_back(meta.property(i));
        }
        return out;
    }();
    for (int g = 0; g < groupCount; ++g) {
        if (!(groups & (1u << g)))
            continue;
        QVariantList values;
        values.reserve(properties[g].size());
        for (const QMetaProperty& p : properties[g])
            values.push_back(p.read(this));
        if (values == _told[g])
            continue;
        _told[g] = std::move(values);
        (this->*tellers[g])();
    }
}

QString RoutePageModel::panelSubtitle() const {
    return route_page::panelSubtitle(static_cast<int>(_selection().size()));
}

QStringList RoutePageModel::chips() const {
    return route_page::chipLabels(static_cast<int>(_selection().size()));
}

int RoutePageModel::mode() const {
    return _selection().isEmpty() ? 0 : 1;
}

QVariantMap RoutePageModel::appliedNoteView() const {
    const route_page::AppliedNote n = route_page::appliedNote(_applied, _engine().phase);
    return {{"shown", n.shown}, {"ok", n.onThisConnection}, {"text", n.text}};
}

void RoutePageModel::setQuery(const QString& text) {
    const QString q = route_page::normalisedQuery(text);
    _queryText = text;
    if (q == _query)
        return;
    _query = q;
    _syncTiles();
    _tell(appsGroup);
}

void RoutePageModel::setFilter(int filter) {
    const auto next = static_cast<route_page::AppFilter>(std::clamp(filter, 0, 3));
    if (next == _filter)
        return;
    _filter = next;
    _syncTiles();
    _tell(appsGroup);
}

void RoutePageModel::toggleApp(const QString& key) {
    // The shared chain builds each tap on the list the taps before it asked for.
    runDetached(applyChoice(_choice().toggle(key)), "route applications");
}

void RoutePageModel::chooseMode(int index) {
    if (index == mode())
        return;
    if (index == 0) {
        runDetached(setSelection({}), "route applications");
        return;
    }
    const QStringList keys = _apps ? route_page::supportedKeys(*_apps, _profiles) : QStringList{};
    _filter = keys.isEmpty() ? route_page::AppFilter::all : route_page::AppFilter::chosen;
    _syncTiles();
    _tell(appsGroup);
    if (!keys.isEmpty())
        runDetached(setSelection(QSet<QString>(keys.begin(), keys.end())), "route applications");
}

void RoutePageModel::retryApps() {
    _startLoads(false, true, false, false);
}

KestrivonAppChoice& RoutePageModel::_choice() {
    if (!_deps.choice)
        _deps.choice = std::make_shared<KestrivonAppChoice>(_deps.settings, _deps.platform);
    return *_deps.choice;
}

QCoro::Task<> RoutePageModel::setSelection(QSet<QString> selection) {
    co_await applyChoice(_choice().choose(route_page::sortedSelection(selection)));
}

QCoro::Task<> RoutePageModel::applyChoice(QCoro::Task<bool> change) {
    QPointer<RoutePageModel> self(this);
    auto choice = _deps.choice; // kept while the change runs
    const bool applied = co_await std::move(change);
    if (!self)
        co_return;
    _applied = applied;
    _tell(appsGroup);
}

// --- server, live, settings, supported

QVariantMap RoutePageModel::exitSummaryView() const {
    const std::optional<KestrivonStatus>& status = this->status();
    if (!status)
        return {};
    const route_page::ExitSummary s =
        route_page::exitSummary(*status, _deps.settings ? _deps.settings->state().exit : std::nullopt);
    return {{"flag", s.flag},         {"code", s.code},          {"automatic", s.automatic},
            {"title", s.title},       {"subtitle", s.subtitle},  {"ping", s.ping},
            {"pingTone", s.pingTone}, {"pingLevel", s.pingLevel}};
}

bool RoutePageModel::live() const {
    return route_page::isLive(_engine(), _deps.telemetry && _deps.telemetry().usage.has_value());
}

QString RoutePageModel::liveIdleText() const {
    return route_page::liveIdleText(_engine().phase);
}

QString RoutePageModel::downRate() const {
    const Telemetry t = _deps.telemetry ? _deps.telemetry() : Telemetry{};
    return toPersianDigits(formatRate(t.routeDown.isEmpty() ? 0 : t.routeDown.last()));
}

QString RoutePageModel::upRate() const {
    const Telemetry t = _deps.telemetry ? _deps.telemetry() : Telemetry{};
    return toPersianDigits(formatRate(t.routeUp.isEmpty() ? 0 : t.routeUp.last()));
}

QVariantList RoutePageModel::downSeries() const {
    return _deps.telemetry ? seriesVariant(_deps.telemetry().routeDown) : QVariantList{};
}

QVariantList RoutePageModel::upSeries() const {
    return _deps.telemetry ? seriesVariant(_deps.telemetry().routeUp) : QVariantList{};
}

QVariantList RoutePageModel::liveRowsView() const {
    if (!_deps.telemetry)
        return {};
    const Telemetry t = _deps.telemetry();
    if (!t.usage)
        return {};
    QList<route_page::UsageRow> rows;
    for (const auto& a : t.usage->apps)
        rows.push_back({a.app, a.profile, a.up, a.down});
    QVariantList out;
    for (const route_page::LiveRow& r : route_page::liveRows(rows, _apps.value_or(QList<PickableApp>{})))
        out.push_back(QVariantMap{{"name", r.name}, {"total", r.total}, {"fraction", r.fraction}});
    return out;
}

bool RoutePageModel::killSwitch() const {
    return _deps.settings && _deps.settings->state().killSwitch;
}

bool RoutePageModel::smallPackets() const {
    return _deps.settings && route_page::smallPackets(_deps.settings->state().mtu);
}

QCoro::Task<> RoutePageModel::_settingThenReconnect(std::function<QCoro::Task<>()> store) {
    // Whether the route runs now, as the card shows it at the tap.
    const bool routeRunning = _engine().kestrivon;
    auto reconnect = _deps.reconnectIfLive;
    co_await store();
    if (routeRunning && reconnect)
        co_await reconnect();
}

QCoro::Task<> RoutePageModel::changeKillSwitch(bool on) {
    auto settings = _deps.settings;
    std::function<QCoro::Task<>()> store = [settings, on] { return settings->setKillSwitch(on); };
    auto task = _settingThenReconnect(std::move(store));
    co_await std::move(task);
}

QCoro::Task<> RoutePageModel::changeSmallPackets(bool on) {
    auto settings = _deps.settings;
    std::function<QCoro::Task<>()> store = [settings, on] {
        return settings->setMtu(route_page::mtuFor(on));
    };
    auto task = _settingThenReconnect(std::move(store));
    co_await std::move(task);
}

void RoutePageModel::setKillSwitch(bool on) {
    runDetached(changeKillSwitch(on), "route kill switch");
}

void RoutePageModel::setSmallPackets(bool on) {
    runDetached(changeSmallPackets(on), "route small packets");
}

// --- month volume

QString RoutePageModel::quotaState() const {
    if (status())
        return QStringLiteral("data");
    const bool failed = _deps.status && _deps.status->error() && !_deps.status->loading();
    return failed ? QStringLiteral("failed") : QStringLiteral("loading");
}

QVariantMap RoutePageModel::quotaViewMap() const {
    if (!status())
        return {};
    const route_page::QuotaView v = route_page::quotaView(*status());
    return {{"fraction", v.fraction},    {"percent", v.percent},       {"ringTone", v.ringTone},
            {"usedLine", v.usedLine},    {"secondLine", v.secondLine}, {"secondDanger", v.secondDanger},
            {"thirdLine", v.thirdLine},  {"packShown", v.packShown},   {"packLabel", v.packLabel},
            {"packAccent", v.packAccent}};
}

QVariantMap RoutePageModel::confirm() const {
    const auto pack = route_page::offeredPack(status());
    if (!pack)
        return {};
    return {{"title", route_page::confirmTitle(*pack)}, {"text", route_page::confirmText(*pack)}};
}

void RoutePageModel::retryStatus() {
    _startLoads(true, false, false, false);
}

void RoutePageModel::buy() {
    runDetached(purchase(), "route extra volume");
}

QCoro::Task<> RoutePageModel::purchase() {
    const auto pack = route_page::offeredPack(status());
    if (_busy || !pack || !_deps.api)
        co_return;
    QPointer<RoutePageModel> self(this);
    auto api = _deps.api;
    auto reconnect = _deps.reconnectIfLive;
    auto walletChanged = _deps.walletChanged;
    _busy = true;
    _tell(quotaGroup);
    const QString requestId = _ticket.requestIdFor(pack->id);
    try {
        co_await api->buyExtra(pack->id, requestId);
    } catch (const ApiException& e) {
        // Charged or not, the balance shown elsewhere is read again; a 402
        // opens the wallet on the current balance (the plans without a wallet).
        if (walletChanged)
            walletChanged();
        if (!self)
            co_return;
        _ticket.settle(&e);
        _busy = false;
        _tell(quotaGroup);
        if (!eligible()) // the card has left the page
            co_return;
        if (route_page::PurchaseTicket::unreadableSuccess(e)) {
            _startLoads(true, false, false, false);
            emit snack(QStringLiteral("neutral"), route_page::unknownPurchaseText());
        } else if (e.statusCode() == 402) {
            emit snack(QStringLiteral("neutral"), e.message());
            emit walletNeeded(billing::shortfallPath(_deps.hasPage));
        } else {
            emit snack(QStringLiteral("failure"), e.message());
        }
        co_return;
    } catch (const KestrivonDecodeError&) {
        // Made or not, the purchase keeps its request id for the retry.
        if (walletChanged)
            walletChanged();
        if (!self)
            co_return;
        _startLoads(true, false, false, false);
        _busy = false;
        _tell(quotaGroup);
        if (eligible())
            emit snack(QStringLiteral("neutral"), route_page::unknownPurchaseText());
        co_return;
    } catch (...) {
        if (walletChanged)
            walletChanged();
        if (self) {
            _ticket.settle(nullptr);
            _busy = false;
            _tell(quotaGroup);
        }
        throw;
    }
    if (walletChanged)
        walletChanged();
    if (!self)
        co_return;
    _ticket.settle(nullptr);
    _startLoads(true, false, false, false);
    _busy = false;
    _tell(quotaGroup);
    if (eligible())
        emit snack(QStringLiteral("success"), route_page::boughtText(*pack));
    if (reconnect)
        runDetached(reconnect(), "route reconnect after purchase");
}

} // namespace quelbor
