/*
 * Reads the default route over netlink and dials TCP or UDP sockets on Linux. Both public dials go
 * through dialOn, which makes the socket, binds it to an interface if one is given, and connects
 * it with connectWithin unless the caller connects later. Until it is returned, the Socket object
 * owns the handle, so each error return closes it.
 */
#include "kestrivon/os/dial.h"
#include "kestrivon/os/sockaddr.h"

#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "kestrivon/addr.h"
#include "kestrivon/os/netlink_linux.h"

namespace kestrivon {

Result<DefaultRoute> defaultRoute(std::uint64_t adapterLuid) {
    auto routes = netlink::routes4();
    if (!routes)
        return routes.error();
    // No interface metric on Linux: the cost is the route metric alone.
    std::vector<RouteRow> rows;
    // One row per route in the same order, so that the position pickDefaultAt returns fits both
    // vectors.
    for (auto& r : *routes)
        rows.push_back({r.oif, r.oif, r.dstLen, r.metric});
    auto at = pickDefaultAt(rows, adapterLuid);
    if (!at)
        return at.error();
    auto& r = (*routes)[*at];
    return DefaultRoute{rows[*at], r.gateway, r.metric};
}

namespace {

// Connects s to the address, waiting in slices so that a cancel is seen.
Error connectWithin(int s, const sockaddr* sa, socklen_t len, const DialContext& ctx) {
    // Kept to restore the socket's blocking mode once connected. On an error they are not
    // restored, as dialOn then closes the socket.
    int flags = ::fcntl(s, F_GETFL);
    ::fcntl(s, F_SETFL, flags | O_NONBLOCK);
    if (::connect(s, sa, len) != 0) {
        if (errno != EINPROGRESS)
            return Error(std::string("dial: ") + std::strerror(errno));
        for (;;) {
            if (ctx.cancelled && ctx.cancelled->load())
                return Error("dial: cancelled");
            auto now = std::chrono::steady_clock::now();
            if (now >= ctx.deadline)
                return Error("dial: i/o timeout");
            // With 250 ms left the waits are at most 100, 100 and 50 ms, with the cancel flag and
            // the deadline looked at before each. The cap is applied before the cast to int, which
            // the default deadline's huge remainder would not fit.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(ctx.deadline - now).count();
            pollfd p{s, POLLOUT, 0};
            int rc = ::poll(&p, 1, int(std::min<long long>(left, 100)));
            if (rc < 0 && errno != EINTR)
                return Error(std::string("dial: ") + std::strerror(errno));
            if (rc > 0)
                break;
        }
        // A failed connect also ends the poll, so only SO_ERROR tells whether the connection
        // stands.
        int soerr = 0;
        socklen_t sl = sizeof soerr;
        ::getsockopt(s, SOL_SOCKET, SO_ERROR, &soerr, &sl);
        if (soerr)
            return Error(std::string("dial: ") + std::strerror(soerr));
    }
    ::fcntl(s, F_SETFL, flags);
    return {};
}

Result<Socket> dialOn(const DialContext& ctx, std::string_view network, std::string_view address,
                      std::uint32_t ifindex) {
    int type;
    if (network == "tcp")
        type = SOCK_STREAM;
    else if (network == "udp")
        type = SOCK_DGRAM;
    else
        return Error("dial: unknown network");
    auto ap = ParseAddrPort(address);
    if (!ap)
        return ap.error().wrap("dial");
    sockaddr_storage ss;
    const socklen_t len = socklen_t(toSockaddr(*ap, ss));
    Socket s(::socket(ss.ss_family, type | SOCK_CLOEXEC, 0));
    if (!s.valid())
        return Error(std::string("dial: ") + std::strerror(errno));
    // Bound before the connect, since connecting is what chooses the route. SO_BINDTODEVICE takes
    // a name, hence the lookup, which fails if the interface has gone since its index was read.
    if (ifindex) {
        char name[IF_NAMESIZE] = {};
        if (!::if_indextoname(ifindex, name))
            return Error(std::string("dial: ") + std::strerror(errno));
        if (::setsockopt(s.handle(), SOL_SOCKET, SO_BINDTODEVICE, name, socklen_t(std::strlen(name))) != 0)
            return Error(std::string("dial: ") + std::strerror(errno));
    }
    if (ctx.connectLater)
        return s;
    if (auto e = connectWithin(s.handle(), reinterpret_cast<sockaddr*>(&ss), len, ctx))
        return e;
    return s;
}

} // namespace

Result<Socket> plainDial(const DialContext& ctx, std::string_view network, std::string_view address) {
    return dialOn(ctx, network, address, 0);
}

Result<Socket> dialOnInterface(const DialContext& ctx, std::string_view network, std::string_view address,
                               std::uint32_t ifindex) {
    return dialOn(ctx, network, address, ifindex);
}

} // namespace kestrivon
