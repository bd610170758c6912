#include "kestrivon/dial.h"

namespace kestrivon {

Result<std::uint32_t> pickDefault(const std::vector<RouteRow>& rows, std::uint64_t adapterLuid) {
    const RouteRow* best = nullptr;
    for (auto& r : rows) {
        if (r.luid == adapterLuid || r.prefixLength != 0)
            continue;
        if (!best || r.cost < best->cost)
            best = &r;
    }
    if (!best || best->index == 0)
        return Error("no default route");
    return best->index;
}

} // namespace kestrivon
