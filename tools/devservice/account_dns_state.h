#pragma once
// Per-account DNS state of the development service: the plan's limits, the
// routed services, the filters, the query log switch and the registered
// networks. Tests and the run command change the plan and the network as the
// service would see it through POST /dev/account (the caller's own account):
//   {"plan_name", "max_controllable_services" (null: no limit), "may_choose_node",
//    "filters_allowed", "logs_allowed", "max_ips", "current_ip", "blocked",
//    "block_reason", "warning", "dual_stack", "fail_next_writes"}

#include "tools/devservice/dev_service.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace quelbor::dev {

struct DevRoutedService {
    qint64 id = 0;
    QString category, name, key, icon;
    bool premium = false;
    bool enabled = true;
    std::optional<qint64> proxyNode;
    bool isDefault() const { return enabled && !proxyNode; }
};

struct DevRegisteredIp {
    qint64 id = 0;
    QString ip;
    bool active = true;
    QString asnOrg;
    QString inactiveReason;
};

struct DevProbe {
    qint64 userId = 0;
    QString ip;
    QString hostname;
    QDateTime created;
    bool confirmed = false;
};

struct DevAccountDns {
    // plan
    QString planName = QStringLiteral("حرفه‌ای");
    std::optional<qint64> maxControllable = 3;
    bool mayChooseNode = true;
    bool filtersAllowed = true;
    bool logsAllowed = true;
    int maxIps = 2;
    int failNextWrites = 0;
    // routed services and filters
    QList<DevRoutedService> services;
    QSet<QString> filters;
    bool safeSearch = false;
    QStringList writeLog; // "services:<body>" / "filters:<body>", in arrival order
    // query log
    bool logEnabled = false;
    QDateTime logSince;
    // networks
    QList<DevRegisteredIp> ips;
    qint64 nextIpId = 1;
    std::optional<QString> currentIp; // none: the request's own peer
    bool blocked = false;
    QString blockReason;
    QString warning;
    bool dualStack = false;
};

struct DevAccounts {
    QMap<qint64, DevAccountDns> byUser;
    QMap<QString, DevProbe> probes; // by nonce
    qint64 nextProbe = 1;
    DevAccountDns& of(qint64 userId);
};

// The address the account's current network has, as the service sees it.
QString currentIpOf(const DevAccountDns& a, const QHttpServerRequest& r);

// Takes one planned write failure, if any is left.
bool takeFailure(DevAccountDns& a);

} // namespace quelbor::dev
