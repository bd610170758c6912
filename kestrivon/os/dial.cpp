/*
 * Picks the default route out of routing table rows and builds the dial functions that follow it.
 * pickDefaultAt makes the choice and pickDefault turns it into an interface index. A dial function
 * asks its index source at each call and returns that error without making a socket.
 */
#include "kestrivon/os/dial.h"

#include <atomic>
#include <memory>

#include "kestrivon/os/default_route_watch.h"

namespace kestrivon {

Result<std::uint32_t> pickDefault(const std::vector<RouteRow>& rows, std::uint64_t adapterLuid) {
    auto at = pickDefaultAt(rows, adapterLuid);
    if (!at)
        return at.error();
    return rows[*at].index;
}

namespace {
std::atomic<std::uint64_t> gIndexReads{0};
} // namespace

std::uint64_t defaultIndexReads() {
    return gIndexReads.load();
}

Result<std::uint32_t> defaultIndex(std::uint64_t adapterLuid) {
    ++gIndexReads;
    auto r = defaultRoute(adapterLuid);
    if (!r)
        return r.error();
    return r->row.index;
}

Result<std::size_t> pickDefaultAt(const std::vector<RouteRow>& rows, std::uint64_t adapterLuid) {
    const RouteRow* best = nullptr;
    for (auto& r : rows) {
        if (r.luid == adapterLuid || r.prefixLength != 0)
            continue;
        if (!best || r.cost < best->cost)
            best = &r;
    }
    // Checked after the choice: a cheapest row with index 0 gives the error even when a dearer row
    // has a usable index.
    if (!best || best->index == 0)
        return Error("no default route");
    return std::size_t(best - rows.data());
}

DialFunc interfaceDial(std::function<Result<std::uint32_t>()> index) {
    return [index = std::move(index)](const DialContext& ctx, std::string_view network,
                                      std::string_view address) -> Result<Socket> {
        auto at = index();
        if (!at)
            return at.error();
        return dialOnInterface(ctx, network, address, *at);
    };
}

DialFunc defaultInterfaceDial(std::uint64_t adapterLuid) {
    // Shared because std::function may be copied: all copies of the dial function then use one
    // watch.
    auto watch = std::make_shared<LazyRouteWatch>(adapterLuid);
    return interfaceDial([watch] { return watch->get().index(); });
}

} // namespace kestrivon
