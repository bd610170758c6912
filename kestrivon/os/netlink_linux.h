#pragma once
// A small rtnetlink client: addresses and IPv4 routes of an interface, and
// the IPv4 default routes of the main table.

#include <cstdint>
#include <vector>

#include "kestrivon/addr.h"
#include "kestrivon/error.h"

namespace kestrivon::netlink {

struct Route {
    std::uint32_t oif = 0;
    std::uint32_t metric = 0;
    int dstLen = 0;
    Addr gateway; // unset for a route on the link
};

Error addAddress(int ifindex, const Prefix& p);
Error flushAddresses(int ifindex); // every address of the interface
Error addRoute(int ifindex, const Prefix& masked, std::uint32_t metric);
Error delRoute(int ifindex, const Prefix& masked);
// A route through a gateway (an IPv4 next hop) on ifindex.
Error addRouteVia(int ifindex, const Prefix& masked, const Addr& gateway, std::uint32_t metric);
Error delRouteVia(int ifindex, const Prefix& masked, const Addr& gateway);
// IPv4 routes of the main table, in table order.
Result<std::vector<Route>> routes4();
Result<std::vector<Prefix>> addresses(int ifindex);
// IPv4 routes of the main table through ifindex (destinations only).
Result<std::vector<Prefix>> routesVia(int ifindex);

} // namespace kestrivon::netlink
