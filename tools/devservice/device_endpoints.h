#pragma once
// The development service's devices, shared with its DoH resolver (which
// answers only a device's current token).

#include "tools/devservice/demo_account.h"
#include "tools/devservice/dev_service.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace quelbor::dev {

struct DevDevice {
    qint64 id = 0;
    qint64 userId = 0;
    QString hash; // device_id_hash
    QString label, platform, model, appVersion;
    QString token; // empty: revoked DoH URL
    QString createdAt, lastSeenAt;
};

struct DevDevices {
    QList<DevDevice> devices;
    qint64 nextId = 1;
    int maxDevices = demoAccount().deviceLimit;
    bool issuingAvailable = true;
    const DevDevice* byToken(const QString& token) const;
    int countOf(qint64 user) const;
};

// The demo resolver's answer to one DNS query; nothing when it is malformed.
std::optional<QByteArray> answerDemoZone(const QByteArray& query);

} // namespace quelbor::dev
