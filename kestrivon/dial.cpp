#include "kestrivon/dial.h"

namespace kestrivon {

Result<std::uint32_t> pickDefault(const std::vector<RouteRow>& rows, std::uint64_t adapterLuid) {
    auto at = pickDefaultAt(rows, adapterLuid);
    if (!at)
        return at.error();
    return rows[*at].index;
}

Result<std::uint32_t> defaultIndex(std::uint64_t adapterLuid) {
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
    if (!best || best->index == 0)
        return Error("no default route");
    return std::size_t(best - rows.data());
}

} // namespace kestrivon
