/*
 * Pins an address to the default route with a netlink host route, and ties a socket to an
 * interface by name. pinToDefaultRoute adds the route first and then hands a NetlinkPin the same
 * index, prefix and gateway, so that its destructor removes that route.
 */
#include "kestrivon/os/host_route.h"

#include <net/if.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "kestrivon/os/dial.h"
#include "kestrivon/os/netlink_linux.h"

namespace kestrivon {

namespace {

class NetlinkPin final : public PinnedRoute {
public:
    NetlinkPin(int oif, Prefix p, Addr gateway)
        : _oif(oif)
        , _p(p)
        , _gateway(gateway) {}
    ~NetlinkPin() override { (void)netlink::delRouteVia(_oif, _p, _gateway); }

private:
    int _oif;
    Prefix _p;
    Addr _gateway;
};

} // namespace

Result<std::unique_ptr<PinnedRoute>> pinToDefaultRoute(const Addr& a, std::uint64_t adapterLuid) {
    auto d = defaultRoute(adapterLuid);
    if (!d)
        return std::unique_ptr<PinnedRoute>();
    Prefix host{a, 32};
    if (auto e = netlink::addRouteVia(int(d->row.index), host, d->gateway, d->metric)) {
        // Null here, so that no NetlinkPin later deletes a route this run did not add.
        if (e.text() == std::strerror(EEXIST))
            return std::unique_ptr<PinnedRoute>();
        return e;
    }
    return std::unique_ptr<PinnedRoute>(new NetlinkPin(int(d->row.index), host, d->gateway));
}

bool bindToInterface(SocketHandle s, std::uint32_t index) {
    // SO_BINDTODEVICE takes a name; the lookup fails once the interface is gone.
    char name[IF_NAMESIZE] = {};
    if (!::if_indextoname(index, name))
        return false;
    return ::setsockopt(s, SOL_SOCKET, SO_BINDTODEVICE, name, socklen_t(std::strlen(name))) == 0;
}

} // namespace kestrivon
