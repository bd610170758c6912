#include "app/features/kestrivon/route_control.h"

#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/core/retrying.h"
#include "app/features/billing/subscription_controller.h"
#include "app/features/dns/dns_engine.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>

namespace quelbor {

QCoro::Task<> RouteConnection::reconnectIfConnected() {
    if (state().phase != ConnectionPhase::connected)
        co_return;
    co_await disconnect();
    co_await connect();
}

EngineRouteConnection::EngineRouteConnection(std::shared_ptr<DnsEngine> engine)
    : _engine(std::move(engine)) {
    QObject::connect(_engine.get(), &DnsEngine::stateChanged, this, &RouteConnection::changed);
}

EngineState EngineRouteConnection::state() const {
    return _engine->state();
}
QCoro::Task<> EngineRouteConnection::disconnect() {
    return _engine->disconnect();
}
QCoro::Task<> EngineRouteConnection::connect() {
    return _engine->connect();
}

// --- the route switch

KestrivonRouteSwitch::KestrivonRouteSwitch(std::shared_ptr<KestrivonSettingsNotifier> settings,
                                           std::shared_ptr<RouteConnection> connection)
    : _settings(std::move(settings))
    , _connection(std::move(connection)) {}

QCoro::Task<bool> KestrivonRouteSwitch::setEnabled(bool on) {
    QPointer<KestrivonRouteSwitch> self(this);
    auto settings = _settings;
    auto connection = _connection;
    // Stored first: the engine reads the settings at each connect.
    co_await settings->setEnabled(on);
    if (!self || _busy)
        co_return false; // the running change applies it
    _busy = true;
    emit busyChanged();
    std::exception_ptr failure;
    try {
        // Again while a press during the reconnection changed the wish.
        bool applied = false;
        do {
            applied = settings->state().enabled;
            co_await connection->reconnectIfConnected();
        } while (self && settings->state().enabled != applied);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        _busy = false;
        emit busyChanged();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return true;
}

QCoro::Task<> KestrivonRouteSwitch::setKillSwitch(bool on, bool routeWasRunning) {
    auto connection = _connection;
    co_await _settings->setKillSwitch(on);
    if (routeWasRunning)
        co_await connection->reconnectIfConnected();
}

QCoro::Task<> KestrivonRouteSwitch::setSmallPackets(bool on, bool routeWasRunning) {
    auto connection = _connection;
    co_await _settings->setMtu(on ? 1280 : 0);
    if (routeWasRunning)
        co_await connection->reconnectIfConnected();
}

// --- the chosen applications

KestrivonAppChoice::KestrivonAppChoice(std::shared_ptr<KestrivonSettingsNotifier> settings,
                                       std::shared_ptr<KestrivonPlatform> platform)
    : _settings(std::move(settings))
    , _platform(std::move(platform)) {
    QObject::connect(_settings.get(), &KestrivonSettingsNotifier::changed, this, [this] {
        if (!_asked)
            emit selectionChanged();
    });
}

QStringList KestrivonAppChoice::selection() const {
    return _asked ? *_asked : _settings->state().apps;
}

QStringList KestrivonAppChoice::sorted(QStringList keys) {
    // Code-unit order, whatever the locale.
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) { return a < b; });
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

QCoro::Task<bool> KestrivonAppChoice::toggle(QString key) {
    QStringList next = selection();
    if (next.contains(key))
        next.removeAll(key);
    else
        next.push_back(key);
    return choose(next);
}

QCoro::Task<bool> KestrivonAppChoice::remove(QString key) {
    QStringList next = selection();
    next.removeAll(key);
    return choose(next);
}

QCoro::Task<bool> KestrivonAppChoice::reset() {
    return choose({});
}

QCoro::Task<bool> KestrivonAppChoice::choose(QStringList keys) {
    const QStringList list = sorted(std::move(keys));
    // The place in the chain and the asked-for list are taken before the first
    // suspension, so the next tap builds on this one.
    WriteChain::Place place = _chain.join();
    _asked = list;
    ++_queued;
    emit selectionChanged();
    auto settings = _settings;
    auto platform = _platform;
    QPointer<KestrivonAppChoice> self(this);
    std::exception_ptr failure;
    bool applied = false;
    co_await place.turn();
    try {
        co_await settings->setApps(list);
        applied = co_await platform->applyApps(list);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && --_queued == 0) {
        _asked.reset();
        emit selectionChanged();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return applied;
}

// --- the status

KestrivonStatusSource::KestrivonStatusSource(Load load)
    : _load(std::move(load)) {
    reload();
}

kit::AsyncValue
KestrivonStatusSource::asyncValue(const std::function<QVariant(const KestrivonStatus&)>& present) const {
    kit::AsyncValue v = kit::AsyncValue::loading();
    if (_value)
        v = v.toData(present(*_value));
    if (_error)
        v = v.toError(kit::AsyncError::from(_error));
    return _loading ? v.toLoading() : v;
}

void KestrivonStatusSource::reload() {
    const int generation = ++_generation;
    _loading = true;
    emit changed();
    QPointer<KestrivonStatusSource> self(this);
    runDetached(
        [](QPointer<KestrivonStatusSource> self, Load load, int generation) -> QCoro::Task<> {
            std::optional<KestrivonStatus> status;
            std::exception_ptr error;
            try {
                status = co_await load();
            } catch (...) {
                error = std::current_exception();
            }
            if (!self || self->_generation != generation)
                co_return;
            self->_loading = false;
            if (status) {
                self->_value = std::move(status);
                self->_error = nullptr;
            } else {
                self->_error = error;
            }
            emit self->changed();
        }(self, _load, generation),
        "route status");
}

RouteViewParts RouteViewParts::fromScope(ProviderScope& scope, ProviderSubscription& statusWatch) {
    statusWatch = scope.watch(kestrivonStatusProvider);
    return {scope.get(kestrivonSettingsProvider), scope.get(routeConnectionProvider),
            scope.get(kestrivonRouteSwitchProvider), scope.get(kestrivonStatusProvider)};
}

ProviderScope* RouteViewParts::fill(const QObject* view, bool attached, RouteViewParts& parts,
                                    ProviderSubscription& statusWatch) {
    auto* scope = attached ? nullptr : scopeOf(view);
    if (scope)
        parts = fromScope(*scope, statusWatch);
    return scope;
}

// --- the reason the route is off

std::optional<QString> routeOffReason(const EngineState& engine, bool wanted,
                                      const std::optional<QString>& skipped,
                                      const std::optional<KestrivonStatus>& status) {
    if (!wanted || !skipped || engine.phase != ConnectionPhase::connected || engine.kestrivon)
        return std::nullopt;
    if (status && status->eligible && *skipped == kestrivon_texts::notEligible())
        return std::nullopt;
    return skipped;
}

QCoro::Task<std::optional<QString>> routeSwitchOutcome(QCoro::Task<> change, bool on, RouteAsked asked) {
    co_await std::move(change);
    if (!on || !asked.engine || !asked.wanted || !asked.skipped)
        co_return std::nullopt;
    co_return routeOffReason(asked.engine(), asked.wanted(), asked.skipped());
}

// --- providers

namespace {
// A coroutine of its own, not a capturing lambda: its frame owns the client.
// The loader is named before it is awaited: g++ 12 destroys a lambda that is
// made inside a co_await expression twice.
QCoro::Task<KestrivonStatus> loadStatus(std::shared_ptr<KestrivonApi> api, ProviderScope::RetryRule rule) {
    std::function<QCoro::Task<KestrivonStatus>()> once = [api] { return api->status(); };
    auto load = loadWithRetry<KestrivonStatus>(std::move(rule), std::move(once));
    co_return co_await std::move(load);
}
} // namespace

const Provider<RouteConnection> routeConnectionProvider{"routeConnectionProvider", [](ProviderScope& scope) {
                                                            return std::make_shared<EngineRouteConnection>(
                                                                scope.get(dnsEngineProvider));
                                                        }};

const Provider<KestrivonRouteSwitch> kestrivonRouteSwitchProvider{
    "kestrivonRouteSwitchProvider", [](ProviderScope& scope) {
        return std::make_shared<KestrivonRouteSwitch>(scope.get(kestrivonSettingsProvider),
                                                      scope.get(routeConnectionProvider));
    }};

const Provider<KestrivonAppChoice> kestrivonAppChoiceProvider{
    "kestrivonAppChoiceProvider", [](ProviderScope& scope) {
        return std::make_shared<KestrivonAppChoice>(scope.get(kestrivonSettingsProvider),
                                                    scope.get(kestrivonPlatformProvider));
    }};

const Provider<KestrivonStatusSource> kestrivonStatusProvider{
    "kestrivonStatusProvider",
    [](ProviderScope& scope) {
        auto api = scope.get(kestrivonApiProvider);
        auto rule = scope.retryRule();
        auto source = std::make_shared<KestrivonStatusSource>([api, rule] { return loadStatus(api, rule); });
        // A purchase or payment changes the subscription, and with it whether
        // the plan has the route and how much volume is left: read it again.
        QObject::connect(&scope.read(billing::planChangesProvider), &billing::PlanChanges::changed,
                         source.get(), &KestrivonStatusSource::reload);
        return source;
    },
    ProviderLifetime::autoDispose};

} // namespace quelbor
