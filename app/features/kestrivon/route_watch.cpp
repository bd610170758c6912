#include "app/features/kestrivon/route_watch.h"

#include "app/core/detached.h"
#include "app/features/dns/dns_engine.h"
#include "app/features/kestrivon/kestrivon.h"

#include <QDebug>
#include <QJsonArray>
#include <QPointer>

namespace quelbor {

RouteWatch::RouteWatch(Deps deps, QObject* parent)
    : QObject(parent)
    , _deps(std::move(deps)) {
    _timer.setInterval(_deps.interval);
    connect(&_timer, &QTimer::timeout, this, [this] { runDetached(flush(), "route observations"); });
}

void RouteWatch::routeRunning(bool on) {
    if (!on)
        _timer.stop();
    else if (!_timer.isActive())
        _timer.start();
}

QCoro::Task<> RouteWatch::flush() {
    if (_underWay)
        co_return;
    _underWay = true;
    QPointer<RouteWatch> self(this);
    try {
        const std::optional<QJsonObject> report = co_await _deps.observations();
        const QJsonValue rows = report ? report->value(QLatin1String("rows")) : QJsonValue();
        if (rows.isArray() && !rows.toArray().isEmpty()) {
            if (const auto id = co_await _deps.deviceId())
                co_await _deps.observe(*id, *report);
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << "kestrivon: observations not sent (" + QString::fromUtf8(e.what()) + ")";
    }
    if (self)
        _underWay = false;
}

const Provider<RouteWatch> routeWatchProvider{
    "routeWatchProvider", [](ProviderScope& scope) {
        auto platform = scope.get(kestrivonPlatformProvider);
        auto starter = scope.get(kestrivonStarterProvider);
        auto api = scope.get(kestrivonApiProvider);
        RouteWatch::Deps deps;
        deps.observations = [platform] { return platform->observations(); };
        deps.deviceId = [starter] { return starter->deviceId(); };
        deps.observe = [api](std::int64_t id, QJsonObject report) {
            return api->observe(id, std::move(report));
        };
        auto watch = std::make_shared<RouteWatch>(std::move(deps));
        auto engine = scope.get(dnsEngineProvider);
        watch->routeRunning(engine->state().kestrivon);
        QObject::connect(engine.get(), &DnsEngine::stateChanged, watch.get(),
                         [w = watch.get()](const EngineState& s) { w->routeRunning(s.kestrivon); });
        return watch;
    }};

} // namespace quelbor
