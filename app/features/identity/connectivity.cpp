#include "app/features/identity/connectivity.h"

#include "app/net/network_changes.h"

#include <QDebug>
#include <QNetworkInformation>

namespace quelbor {

ConnectivityWatch::ConnectivityWatch(QObject* parent)
    : QObject(parent) {}

void ConnectivityWatch::report(const QString& kinds) {
    if (_seen && kinds == _last)
        return;
    _seen = true;
    _last = kinds;
    emit changed();
}

ConnectivityWatch* ConnectivityWatch::platform(QObject* parent) {
    auto* watch = new ConnectivityWatch(parent);
    // The DNS thread's connections to the resolver hear of it too.
    QObject::connect(watch, &ConnectivityWatch::changed, watch, [] { NetworkChanges::report(); });
    if (!QNetworkInformation::loadDefaultBackend() || !QNetworkInformation::instance()) {
        qDebug() << "ip registrar: no connectivity backend here; network changes are not reported";
        return watch;
    }
    auto* info = QNetworkInformation::instance();
    const auto describe = [info] {
        return QString::number(static_cast<int>(info->reachability())) + QLatin1Char('/') +
               QString::number(static_cast<int>(info->transportMedium()));
    };
    // The present state is the baseline, not a change.
    watch->_seen = true;
    watch->_last = describe();
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, watch,
                     [watch, describe] { watch->report(describe()); });
    QObject::connect(info, &QNetworkInformation::transportMediumChanged, watch,
                     [watch, describe] { watch->report(describe()); });
    return watch;
}

} // namespace quelbor
