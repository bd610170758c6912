#include "app/features/kestrivon/screens/route_page_model.h"

#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/core/retrying.h"
#include "app/core/router.h"
#include "app/features/billing/wallet_controller.h"
#include "app/features/dns/dns_engine.h"
#include "app/features/kestrivon/kestrivon.h"
#include "app/features/kestrivon/kestrivon_api.h"
#include "app/features/kestrivon/route_control.h"
#include "app/features/shell/desk_actions.h"
#include "app/features/shell/telemetry.h"

#include <QDebug>
#include <QMetaMethod>
#include <QMetaProperty>

namespace quelbor {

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

// --- what changed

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

} // namespace quelbor
