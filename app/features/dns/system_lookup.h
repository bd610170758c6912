#pragma once
// Lookups "through the system's resolver". On Windows that is the system's
// own; here the Windows DNS client is the simulated one (its adapters in a file
// of the data folder), so such a lookup goes where the simulated adapters
// point, as on Windows, and not to this machine's resolver, which never
// reaches the device's resolver.

#include "app/features/dns/simulated_dns_server.h"

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QString>

#include <chrono>

namespace quelbor {

// One A query for `hostname` to `server` on port 53, at most `limit`, the
// answer dropped.
QCoro::Task<> lookupThrough(QHostAddress server, QString hostname, std::chrono::milliseconds limit);
// The machine's own resolver, any address family; at most `limit`, the result dropped.
QCoro::Task<> systemLookup(QString hostname, std::chrono::milliseconds limit);

} // namespace quelbor
