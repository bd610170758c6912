#pragma once
// Where the simulated Windows DNS client sends a lookup: the server its active
// adapters point at (system_lookup.h asks it there).

#include <QHostAddress>
#include <QString>

#include <optional>

namespace quelbor {

struct SimulatedHostTable;

// The DNS server the Windows DNS client asks for a name when its adapters are
// `table`: the first static IPv4 server of an active adapter; none when every
// active adapter takes its servers automatically (the machine's own resolver).
std::optional<QHostAddress> adapterDnsServer(const SimulatedHostTable& table);
// That server for the simulated adapters kept in `hostFile`; none without a file.
std::optional<QHostAddress> simulatedDnsServer(const QString& hostFile);

} // namespace quelbor
