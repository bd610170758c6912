#include "app/features/shell/telemetry.h"

#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/features/dns/dns_engine.h"
#include "app/features/kestrivon/kestrivon.h"

#include <algorithm>

namespace quelbor {

namespace {
QList<double> appended(QList<double> series, double value) {
    if (series.size() >= Telemetry::window)
        series = series.mid(series.size() - (Telemetry::window - 1));
    series.append(value);
    return series;
}
} // namespace

QVariantList seriesVariant(const QList<double>& series) {
    QVariantList out;
    out.reserve(series.size());
    for (double v : series)
        out.append(v);
    return out;
}

DeskTelemetry::DeskTelemetry(std::function<EngineState()> state, UsageReader usage, QObject* parent)
    : QObject(parent)
    , _read(std::move(state))
    , _usage(std::move(usage)) {
    _timer.setInterval(interval);
    connect(&_timer, &QTimer::timeout, this, [this] { runDetached(sample(), "telemetry sample"); });
    follow(_read());
}

void DeskTelemetry::follow(const EngineState& state) {
    const bool connected = state.phase == ConnectionPhase::connected;
    if (connected && !_connected) {
        _connected = true;
        ++_generation;
        _lastAnswered = state.queriesAnswered;
        _publish({});
    } else if (!connected && _connected) {
        _connected = false;
        ++_generation;
        _lastAnswered.reset();
        _busy = false;
        _publish({});
    }
    _sync();
}

void DeskTelemetry::setSeen(bool seen) {
    if (seen == _seen)
        return;
    _seen = seen;
    // The first rate after a pause counts from the moment it ends.
    if (seen && _connected)
        _lastAnswered = _read().queriesAnswered;
    _sync();
}

void DeskTelemetry::watchWindow(QWindow* window) {
    if (!window)
        return;
    auto follow = [this](QWindow::Visibility v) { setSeen(v != QWindow::Hidden && v != QWindow::Minimized); };
    connect(window, &QWindow::visibilityChanged, this, follow);
    follow(window->visibility());
}

void DeskTelemetry::_sync() {
    const bool run = _connected && _seen;
    if (run && !_timer.isActive())
        _timer.start();
    else if (!run && _timer.isActive())
        _timer.stop();
}

QCoro::Task<> DeskTelemetry::sample() {
    if (_busy)
        co_return;
    _busy = true;
    const quint64 generation = _generation;
    const EngineState state = _read();
    double rate = 0;
    if (_lastAnswered)
        rate = static_cast<double>(std::clamp<std::int64_t>(state.queriesAnswered - *_lastAnswered, 0,
                                                            std::int64_t{1} << 30)) /
               2.0;
    _lastAnswered = state.queriesAnswered;
    std::optional<KestrivonUsage> usage;
    if (state.kestrivon && _usage) {
        try {
            usage = co_await _usage();
        } catch (...) {
            usage.reset();
        }
    }
    // The connection this sample belongs to has ended while it waited.
    if (generation != _generation)
        co_return;
    Telemetry next;
    next.queryRate = appended(_state.queryRate, rate);
    next.routeUp = appended(_state.routeUp, usage ? static_cast<double>(usage->rateUp) : 0.0);
    next.routeDown = appended(_state.routeDown, usage ? static_cast<double>(usage->rateDown) : 0.0);
    next.usage = usage;
    _publish(std::move(next));
    _busy = false;
}

void DeskTelemetry::_publish(Telemetry next) {
    if (next == _state)
        return;
    _state = std::move(next);
    emit changed();
}

QVariantList DeskTelemetry::queryRateVariant() const {
    return seriesVariant(_state.queryRate);
}
QVariantList DeskTelemetry::routeUpVariant() const {
    return seriesVariant(_state.routeUp);
}
QVariantList DeskTelemetry::routeDownVariant() const {
    return seriesVariant(_state.routeDown);
}

const Provider<DeskTelemetry> deskTelemetryProvider{
    "deskTelemetryProvider", [](ProviderScope& scope) {
        auto engine = scope.get(dnsEngineProvider);
        // The platform is read afresh each sample, and only while the route runs.
        auto usage = [&scope]() -> QCoro::Task<std::optional<KestrivonUsage>> {
            auto platform = scope.get(kestrivonPlatformProvider);
            co_return co_await platform->usage();
        };
        auto telemetry = std::make_shared<DeskTelemetry>([engine] { return engine->state(); }, usage);
        QObject::connect(engine.get(), &DnsEngine::stateChanged, telemetry.get(), &DeskTelemetry::follow);
        return telemetry;
    }};

DeskTelemetry* DeskTelemetry::create(QQmlEngine* engine, QJSEngine*) {
    return singletonFromScope(engine, deskTelemetryProvider);
}

} // namespace quelbor
