#include "app/features/dns/simulated_dns_server.h"

#include "app/platform/simulated_windows_host.h"

namespace quelbor {

std::optional<QHostAddress> adapterDnsServer(const SimulatedHostTable& table) {
    for (const SimulatedAdapter& a : table.adapters)
        if (a.up && !a.ipv4.isEmpty())
            return QHostAddress(a.ipv4.front());
    return std::nullopt;
}

std::optional<QHostAddress> simulatedDnsServer(const QString& hostFile) {
    if (hostFile.isEmpty())
        return std::nullopt;
    return adapterDnsServer(SimulatedWindowsHost::readFile(hostFile));
}

} // namespace quelbor
