#pragma once
// Keeping the tunnel's own datagrams off the helper's adapter when a profile
// range routed into it holds the edge: a host route for the edge through the
// computer's default route, and the tunnel's sockets bound to the default
// interface.

#include <cstdint>
#include <memory>

#include "kestrivon/addr.h"
#include "kestrivon/error.h"
#include "kestrivon/link.h"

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
// Linux). Without a default route the socket stays as it is; false only when
// the system refuses the binding.
ProtectFunc defaultInterfaceProtect(std::uint64_t adapterLuid);

} // namespace kestrivon
