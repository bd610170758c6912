#include "app/features/kestrivon/screens/route_page_model.h"

#include "app/core/detached.h"
#include "app/features/kestrivon/kestrivon.h"

namespace quelbor {

// The settings card (optionsChanged): the kill switch and the small packets.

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

} // namespace quelbor
