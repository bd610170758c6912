// The edge's host route and the tunnel sockets' binding on Windows: the IP
// helper's forward table and IP_UNICAST_IF.

#include "kestrivon/os/iphlp_win.h"

#include <ws2tcpip.h>

#include <cstring>

#include "kestrivon/os/dial.h"
#include "kestrivon/os/host_route.h"

namespace kestrivon {

namespace {

constexpr int kUnicastIf = 31; // IP_UNICAST_IF and IPV6_UNICAST_IF

// Builds the /32 row that pinToDefaultRoute creates and ForwardPin later deletes. a must be IPv4,
// since four raw bytes are copied from it; the caller passes a.unmap() for that reason.
MIB_IPFORWARD_ROW2 hostRow(const Addr& a, const DefaultRoute& via) {
    auto& ip = win::ipHelper();
    MIB_IPFORWARD_ROW2 row;
    // Sets the API's defaults, infinite lifetimes among them, so it must come before the fields
    // below.
    ip.InitializeIpForwardEntry(&row);
    row.InterfaceLuid.Value = via.row.luid;
    row.DestinationPrefix.Prefix.si_family = AF_INET;
    row.DestinationPrefix.Prefix.Ipv4.sin_family = AF_INET;
    std::memcpy(&row.DestinationPrefix.Prefix.Ipv4.sin_addr, a.raw().data(), 4);
    row.DestinationPrefix.PrefixLength = 32;
    row.NextHop.si_family = AF_INET;
    row.NextHop.Ipv4.sin_family = AF_INET;
    if (via.gateway.valid() && via.gateway.is4())
        std::memcpy(&row.NextHop.Ipv4.sin_addr, via.gateway.raw().data(), 4);
    // The route's own metric, not the cost in via.row, which already holds the interface metric
    // that Windows adds by itself. With route 5 and interface 25, writing 30 would make the new
    // route rank as 55.
    row.Metric = via.metric;
    row.Protocol = NL_ROUTE_PROTOCOL(MIB_IPPROTO_NETMGMT);
    return row;
}

// Keeps a full copy of the row, so the delete names the same destination, interface and next hop
// as the create did.
class ForwardPin final : public PinnedRoute {
public:
    explicit ForwardPin(const MIB_IPFORWARD_ROW2& row)
        : _row(row) {}
    ~ForwardPin() override { (void)win::ipHelper().DeleteIpForwardEntry2(&_row); }

private:
    MIB_IPFORWARD_ROW2 _row;
};

} // namespace

Result<std::unique_ptr<PinnedRoute>> pinToDefaultRoute(const Addr& a, std::uint64_t adapterLuid) {
    auto& ip = win::ipHelper();
    if (!ip.loaded)
        return Error("iphlpapi.dll could not be loaded");
    auto d = defaultRoute(adapterLuid);
    if (!d)
        return std::unique_ptr<PinnedRoute>();
    MIB_IPFORWARD_ROW2 row = hostRow(a.unmap(), *d);
    if (DWORD rc = ip.CreateIpForwardEntry2(&row); rc != NO_ERROR) {
        // Null, so that a route which was there before is not deleted by a ForwardPin.
        if (rc == ERROR_OBJECT_ALREADY_EXISTS)
            return std::unique_ptr<PinnedRoute>();
        return Error(win::winError("CreateIpForwardEntry2", rc));
    }
    return std::unique_ptr<PinnedRoute>(new ForwardPin(row));
}

bool bindToInterface(SocketHandle h, std::uint32_t index) {
    SOCKET s = SOCKET(h);
    sockaddr_storage local{};
    int len = sizeof local;
    // Tells the socket's family, which decides the options below. Winsock fails this call on a
    // socket not yet bound to a local address, so bind has to come first.
    if (getsockname(s, reinterpret_cast<sockaddr*>(&local), &len) != 0)
        return false;
    // IPv4 takes the index in network byte order, IPv6 in host order.
    DWORD v4 = htonl(index), v6 = index;
    if (local.ss_family == AF_INET6) {
        if (setsockopt(s, IPPROTO_IPV6, kUnicastIf, reinterpret_cast<const char*>(&v6), sizeof v6) != 0)
            return false;
        // A dual-stack socket sends IPv4 too; a v6-only one refuses this.
        (void)setsockopt(s, IPPROTO_IP, kUnicastIf, reinterpret_cast<const char*>(&v4), sizeof v4);
        return true;
    }
    return setsockopt(s, IPPROTO_IP, kUnicastIf, reinterpret_cast<const char*>(&v4), sizeof v4) == 0;
}

} // namespace kestrivon
