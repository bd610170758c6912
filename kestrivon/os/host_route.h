#pragma once
// Keeping the tunnel's own datagrams off the helper's adapter when a profile
// range routed into it holds the edge: a host route for the edge through the
// computer's default route, and the tunnel's sockets bound to the default
// interface.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "kestrivon/addr.h"
#include "kestrivon/error.h"
#include "kestrivon/link.h"
#include "kestrivon/os/default_route_watch.h"

namespace kestrivon {

// A host route that this run added; removed on destruction.
class PinnedRoute {
public:
    virtual ~PinnedRoute() = default;
};

// Adds a /32 route for the IPv4 address a with the gateway and interface of
// the default route (defaultRoute, never the helper's adapter). Null without
// an error when there is no default route to follow, or when a host route
// for a already exists (it is left as it is).
Result<std::unique_ptr<PinnedRoute>> pinToDefaultRoute(const Addr& a, std::uint64_t adapterLuid);

// Binds each tunnel socket it is given to the default interface, as the
// direct path's dials are (IP_UNICAST_IF on Windows, SO_BINDTODEVICE on
// Linux), and binds them again whenever the default route moves to another
// interface, until stop().
class InterfaceProtector {
public:
    using BindFunc = std::function<bool(SocketHandle s, std::uint32_t index)>;

    InterfaceProtector(std::unique_ptr<DefaultRouteWatch> watch, BindFunc bind);
    ~InterfaceProtector(); // stop()
    InterfaceProtector(const InterfaceProtector&) = delete;
    InterfaceProtector& operator=(const InterfaceProtector&) = delete;

    // The ProtectFunc. Without a default route the socket stays as it is
    // (and is bound once one appears); false only when the system refuses
    // the binding.
    bool protect(SocketHandle s);
    // Forgets the sockets; called before they are closed (a closed handle
    // may soon be another socket's).
    void stop();

private:
    void moved(std::uint32_t index);

    std::unique_ptr<DefaultRouteWatch> _watch;
    BindFunc _bind;
    std::mutex _mu;
    std::optional<std::uint32_t> _current; // the index the sockets are bound to
    std::vector<SocketHandle> _sockets;
    bool _stopped = false;
    std::uint64_t _listener = 0;
};

// An InterfaceProtector of the system's default route (never the adapter's).
std::shared_ptr<InterfaceProtector> defaultInterfaceProtector(std::uint64_t adapterLuid);

// Binds s to the interface (the platform's option).
bool bindToInterface(SocketHandle s, std::uint32_t index);

} // namespace kestrivon
