#pragma once
// Sends the helper's observation reports to the service: every 900 s while
// the route helper runs, all queued reports merged into one, for this route
// device. A failed upload loses that report only.

#include "app/core/provider.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace quelbor {

class RouteWatch : public QObject {
    Q_OBJECT
public:
    struct Deps {
        std::function<QCoro::Task<std::optional<QJsonObject>>()> observations; // takes the queue
        std::function<QCoro::Task<std::optional<std::int64_t>>()> deviceId;
        std::function<QCoro::Task<>(std::int64_t, QJsonObject)> observe;
        std::chrono::milliseconds interval = std::chrono::seconds(900);
    };
    explicit RouteWatch(Deps deps, QObject* parent = nullptr);

    // The engine's route flag: true runs the timer, false stops it.
    void routeRunning(bool on);
    bool ticking() const { return _timer.isActive(); }
    // One upload attempt.
    QCoro::Task<> flush();

private:
    Deps _deps;
    QTimer _timer;
    bool _underWay = false;
};

extern const Provider<RouteWatch> routeWatchProvider;

} // namespace quelbor
