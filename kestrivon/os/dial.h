#pragma once
// Dialling new sockets for direct flows, out of the computer's default
// interface (not through the helper's own adapter).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "kestrivon/addr.h"
#include "kestrivon/error.h"

namespace kestrivon {

#ifdef _WIN32
using SocketHandle = std::uintptr_t; // SOCKET
inline constexpr SocketHandle noSocket = ~SocketHandle(0);
#else
using SocketHandle = int;
inline constexpr SocketHandle noSocket = -1;
#endif

// An owned, connected socket (TCP stream or connected UDP datagram socket),
// in blocking mode (unconnected when the dial was asked to connect later). Closed on destruction unless
// released.
class Socket {
public:
    Socket() = default;
    explicit Socket(SocketHandle h)
        : _h(h) {}
    Socket(Socket&& o) noexcept
        : _h(o.release()) {}
    Socket& operator=(Socket&& o) noexcept;
    ~Socket() { reset(); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    SocketHandle handle() const { return _h; }
    bool valid() const { return _h != noSocket; }
    SocketHandle release() {
        SocketHandle h = _h;
        _h = noSocket;
        return h;
    }
    void reset();

private:
    SocketHandle _h = noSocket;
};

// What a dial may take: a deadline for the connect and a flag that cancels it
// (the direct path's context). Either may be left unset.
struct DialContext {
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    const std::atomic<bool>* cancelled = nullptr;
    // Set by a caller that connects the socket itself (without blocking): the
    // dial function then returns the socket made and set up for the address
    // (interface, options) but not yet connected. A dial function may ignore
    // it and return a connected socket.
    bool connectLater = false;
};

// network: "tcp" or "udp"; address: "1.2.3.4:80" or "[2001:db8::1]:80".
// Thread-safe; may block up to the deadline.
using DialFunc =
    std::function<Result<Socket>(const DialContext& ctx, std::string_view network, std::string_view address)>;

// One row of the IPv4 routing table as defaultIndex weighs it: cost is the
// route metric plus the interface metric (the route's alone when the
// interface cannot be read).
struct RouteRow {
    std::uint64_t luid = 0; // the interface (on Linux its index)
    std::uint32_t index = 0;
    int prefixLength = 0;
    std::uint64_t cost = 0;
};

// The index of the default route (prefix length 0) of strictly smallest
// cost, first in table order on equal costs, never on the helper's own
// adapter; "no default route" when none qualifies or its index is 0.
Result<std::uint32_t> pickDefault(const std::vector<RouteRow>& rows, std::uint64_t adapterLuid);
// The same choice as the row's position in rows.
Result<std::size_t> pickDefaultAt(const std::vector<RouteRow>& rows, std::uint64_t adapterLuid);

// The IPv4 default route that defaultIndex picks, with its next hop.
struct DefaultRoute {
    RouteRow row;
    Addr gateway;             // unset or 0.0.0.0: on the link
    std::uint32_t metric = 0; // the route's own metric
};
Result<DefaultRoute> defaultRoute(std::uint64_t adapterLuid);

// The interface index of the IPv4 default route with the smallest cost, never
// the helper's own adapter (given by its LUID; on Linux its interface index).
// Error "no default route" when there is none.
Result<std::uint32_t> defaultIndex(std::uint64_t adapterLuid);
// How many times defaultIndex has read the table in this process (tests).
std::uint64_t defaultIndexReads();

// A dial function that binds each new socket to the default interface
// before it connects (IP_UNICAST_IF on Windows, SO_BINDTODEVICE on Linux).
// The interface is kept and read again when the system's routes change
// (DefaultRouteWatch, made at the first dial), so a change of network is
// followed and a dial never reads the routing table.
DialFunc defaultInterfaceDial(std::uint64_t adapterLuid);
// The same with an index of the caller's (a test's watch).
DialFunc interfaceDial(std::function<Result<std::uint32_t>()> index);

// Dials bound to the interface ifindex (0: unbound).
Result<Socket> dialOnInterface(const DialContext& ctx, std::string_view network, std::string_view address,
                               std::uint32_t ifindex);

// Dials without binding to an interface (the plain system dialer).
Result<Socket> plainDial(const DialContext& ctx, std::string_view network, std::string_view address);

} // namespace kestrivon
