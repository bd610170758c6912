#pragma once
// What the development service's DoH resolver answered, per device: the
// identity probe decides by it, the query log and the console check show it.

#include "tools/devservice/dev_service.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quelbor::dev {

struct DohSeen {
    qint64 userId = 0;
    qint64 deviceId = 0;
    QString name; // lower case, without the final dot
    int qtype = 0;
    bool inZone = false; // answered from the demo zone (else NXDOMAIN)
    QString fromIp;      // the address the DoH request came from
    QDateTime at;
};

struct DohLog {
    QList<DohSeen> seen;
    void record(DohSeen s);
};

// The question's name and type of a DNS query, or none when it is malformed.
std::optional<std::pair<QString, int>> dnsQuestion(const QByteArray& query);

// The request's peer as text ("127.0.0.1"; IPv4-mapped addresses unwrapped).
QString peerAddress(const QHttpServerRequest& request);

} // namespace quelbor::dev
