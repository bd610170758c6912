// Dialling through the default interface on Windows: the IPv4 default route
// of smallest cost from the IP helper, then IP_UNICAST_IF on the socket.

#include "kestrivon/os/iphlp_win.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "kestrivon/addr.h"
#include "kestrivon/os/dial.h"
#include "kestrivon/os/sockaddr.h"

namespace kestrivon {

namespace {

constexpr int unicastIf = 31; // IP_UNICAST_IF and IPV6_UNICAST_IF

// WSAStartup has to run before other Winsock calls; call_once makes concurrent first dials wait
// until it has.
void startWinsock() {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA d;
        WSAStartup(MAKEWORD(2, 2), &d);
    });
}

std::string wsaError(const char* what) {
    return win::winError(what, DWORD(WSAGetLastError()));
}

// Connects s within ctx.deadline, giving up early on ctx.cancelled. The socket is made
// non-blocking so that connect returns at once and the wait happens in select, in slices short
// enough to notice a cancel. A UDP connect just records the peer, so it normally returns 0 and
// skips the loop.
Error connectWithin(SOCKET s, const sockaddr* sa, int len, const DialContext& ctx) {
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
    if (connect(s, sa, len) != 0) {
        if (WSAGetLastError() != WSAEWOULDBLOCK)
            return Error(wsaError("dial"));
        for (;;) {
            if (ctx.cancelled && ctx.cancelled->load())
                return Error("dial: cancelled");
            auto now = std::chrono::steady_clock::now();
            if (now >= ctx.deadline)
                return Error("dial: i/o timeout");
            // Whole milliseconds, capped at 100 so that a cancel is noticed soon: 2500 ms left
            // gives tv {0, 100000}. Less than 1 ms left rounds down to 0, and select then merely
            // polls until the deadline test ends the loop.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(ctx.deadline - now).count();
            left = std::min<long long>(left, 100);
            fd_set w, x;
            FD_ZERO(&w);
            FD_ZERO(&x);
            // Winsock reports a finished connect in the write set and a failed one in the except
            // set; without x a refusal would look like a timeout.
            FD_SET(s, &w);
            FD_SET(s, &x);
            timeval tv{long(left / 1000), long(left % 1000 * 1000)};
            int rc = select(0, nullptr, &w, &x, &tv);
            if (rc == SOCKET_ERROR)
                return Error(wsaError("dial"));
            if (rc > 0) {
                int soerr = 0;
                int sl = sizeof soerr;
                // SO_ERROR holds the connect's real result, 0 for success.
                getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soerr), &sl);
                if (soerr)
                    return Error(win::winError("dial", DWORD(soerr)));
                break;
            }
        }
    }
    u_long off = 0;
    ioctlsocket(s, FIONBIO, &off);
    return {};
}

Result<Socket> dialOn(const DialContext& ctx, std::string_view network, std::string_view address,
                      std::uint32_t ifindex) {
    startWinsock();
    int type, proto;
    if (network == "tcp")
        type = SOCK_STREAM, proto = IPPROTO_TCP;
    else if (network == "udp")
        type = SOCK_DGRAM, proto = IPPROTO_UDP;
    else
        return Error("dial: unknown network");
    auto ap = ParseAddrPort(address);
    if (!ap)
        return ap.error().wrap("dial");
    sockaddr_storage ss;
    const int len = toSockaddr(*ap, ss);
    SOCKET raw = socket(ss.ss_family, type, proto);
    if (raw == INVALID_SOCKET)
        return Error(wsaError("dial"));
    Socket s{SocketHandle(raw)};
    // 0 means no binding, as plainDial asks. The option is set before connect because it steers
    // the choice of the outgoing interface. For IPv4, index 12 goes in as 0x0C000000.
    if (ifindex) {
        // IPv4 takes the index in network byte order, IPv6 in host order.
        DWORD v = ap->addr.is4() ? htonl(ifindex) : ifindex;
        int level = ap->addr.is4() ? IPPROTO_IP : IPPROTO_IPV6;
        if (setsockopt(raw, level, unicastIf, reinterpret_cast<const char*>(&v), sizeof v) != 0)
            return Error(wsaError("dial"));
    }
    if (ctx.connectLater)
        return s;
    if (auto e = connectWithin(raw, reinterpret_cast<sockaddr*>(&ss), len, ctx))
        return e;
    return s;
}

} // namespace

Result<DefaultRoute> defaultRoute(std::uint64_t adapterLuid) {
    auto& ip = win::ipHelper();
    if (!ip.loaded)
        return Error("iphlpapi.dll could not be loaded");
    PMIB_IPFORWARD_TABLE2 table = nullptr;
    if (DWORD rc = ip.GetIpForwardTable2(AF_INET, &table); rc != NO_ERROR)
        return Error(win::winError("GetIpForwardTable2", rc));
    std::vector<RouteRow> rows;
    std::vector<std::pair<Addr, std::uint32_t>> hops; // next hop and route metric of each row
    for (ULONG i = 0; i < table->NumEntries; ++i) {
        auto& row = table->Table[i];
        std::uint64_t cost = row.Metric;
        // Windows ranks routes by route metric plus interface metric, so a /0 row gets both: 0 +
        // 25 loses to 10 + 10. Other rows keep the route metric alone, and so does a /0 row whose
        // interface lookup fails.
        if (row.DestinationPrefix.PrefixLength == 0) {
            MIB_IPINTERFACE_ROW ifRow;
            ip.InitializeIpInterfaceEntry(&ifRow);
            ifRow.Family = AF_INET;
            ifRow.InterfaceLuid = row.InterfaceLuid;
            if (ip.GetIpInterfaceEntry(&ifRow) == NO_ERROR)
                cost += ifRow.Metric;
        }
        rows.push_back(
            {row.InterfaceLuid.Value, row.InterfaceIndex, row.DestinationPrefix.PrefixLength, cost});
        // Filled in step with rows, so the index from pickDefaultAt fits both. The route metric is
        // kept apart from cost because pinToDefaultRoute gives it to the route it adds.
        hops.emplace_back(Addr::fromBytes({reinterpret_cast<const std::uint8_t*>(&row.NextHop.Ipv4.sin_addr),
                                           std::size_t(4)}),
                          std::uint32_t(row.Metric));
    }
    // The table belongs to the caller until freed here; no row of it may be read afterwards.
    ip.FreeMibTable(table);
    auto at = pickDefaultAt(rows, adapterLuid);
    if (!at)
        return at.error();
    return DefaultRoute{rows[*at], hops[*at].first, hops[*at].second};
}

Result<Socket> plainDial(const DialContext& ctx, std::string_view network, std::string_view address) {
    return dialOn(ctx, network, address, 0);
}

Result<Socket> dialOnInterface(const DialContext& ctx, std::string_view network, std::string_view address,
                               std::uint32_t ifindex) {
    return dialOn(ctx, network, address, ifindex);
}

} // namespace kestrivon
