#include "app/features/kestrivon/screens/route_page_model.h"

#include "app/features/shell/desk_actions.h"
#include "app/features/shell/telemetry.h"
#include "app/net/digits.h"

namespace quelbor {

// The live traffic card (liveChanged).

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

} // namespace quelbor
