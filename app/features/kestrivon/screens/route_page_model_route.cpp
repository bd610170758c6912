#include "app/features/kestrivon/screens/route_page_model.h"

#include "app/core/detached.h"
#include "app/features/kestrivon/kestrivon.h"
#include "app/features/kestrivon/route_control.h"
#include "app/features/shell/desk_actions.h"

namespace quelbor {

// The page's switch and banner (routeChanged).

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

} // namespace quelbor
