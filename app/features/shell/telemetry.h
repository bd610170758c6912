#pragma once
// The live series of the desktop pages: while connected, a sample every 2 s of
// the query rate and the route's rates, the last 60 of each. Only the window's
// pages show them, so nothing is sampled while the window is minimised or
// hidden to the tray: the series wait as they were and go on when it is shown.

#include "app/core/provider.h"
#include "app/features/dns/engine_state.h"
#include "app/features/kestrivon/helper/windows_kestrivon.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QWindow>

#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace quelbor {

struct Telemetry {
    static constexpr int window = 60;
    QList<double> queryRate;
    QList<double> routeUp;
    QList<double> routeDown;
    std::optional<KestrivonUsage> usage;
    bool empty() const { return queryRate.size() < 2; }
    bool operator==(const Telemetry&) const = default;
};

// A series as QML reads it (the charts' points).
QVariantList seriesVariant(const QList<double>& series);

class DeskTelemetry : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Telemetry)
    QML_SINGLETON
    Q_PROPERTY(QVariantList queryRate READ queryRateVariant NOTIFY changed)
    Q_PROPERTY(QVariantList routeUp READ routeUpVariant NOTIFY changed)
    Q_PROPERTY(QVariantList routeDown READ routeDownVariant NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
public:
    static DeskTelemetry* create(QQmlEngine* engine, QJSEngine*);
    using UsageReader = std::function<QCoro::Task<std::optional<KestrivonUsage>>()>;
    static constexpr std::chrono::milliseconds interval{2000};

    DeskTelemetry(std::function<EngineState()> state, UsageReader usage, QObject* parent = nullptr);

    const Telemetry& state() const { return _state; }
    bool empty() const { return _state.empty(); }

    void follow(const EngineState& state);
    // Whether a window that shows the series is seen (shown, not minimised).
    void setSeen(bool seen);
    bool seen() const { return _seen; }
    // Follows that window's visibility from now on.
    void watchWindow(QWindow* window);
    // One tick of the sampling timer.
    QCoro::Task<> sample();
    bool sampling() const { return _timer.isActive(); }

signals:
    void changed();

private:
    void _publish(Telemetry next);
    void _sync();
    QVariantList queryRateVariant() const;
    QVariantList routeUpVariant() const;
    QVariantList routeDownVariant() const;

    std::function<EngineState()> _read;
    UsageReader _usage;
    Telemetry _state;
    QTimer _timer;
    std::optional<std::int64_t> _lastAnswered;
    bool _busy = false;
    bool _connected = false;
    bool _seen = true;
    // Counts connections: a sample started in one never lands in the next.
    quint64 _generation = 0;
};

extern const Provider<DeskTelemetry> deskTelemetryProvider;

} // namespace quelbor
