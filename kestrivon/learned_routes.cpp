#include "kestrivon/learned_routes.h"

#include <algorithm>

namespace kestrivon {

void LearnedRoutes::drop(const Addr& a) {
    if (!_set.erase(a))
        return;
    _order.erase(std::find(_order.begin(), _order.end(), a));
    (void)_adapter.DeleteRoute(Prefix{a, 32});
}

void LearnedRoutes::update(const std::vector<Addr>& learned) {
    for (const Addr& a : _dest.takeEvicted())
        drop(a);
    for (const Addr& a : learned) {
        if (!a.is4() || _set.contains(a))
            continue;
        if (_order.size() >= _cap) {
            // Only what is no longer learned gives way; with both caps equal
            // there always is such an address, else the oldest goes.
            auto old =
                std::find_if(_order.begin(), _order.end(), [&](const Addr& o) { return !_dest.learned(o); });
            drop(old != _order.end() ? *old : _order.front());
        }
        _set.insert(a);
        _order.push_back(a);
        (void)_adapter.AddRoute(Prefix{a, 32});
    }
}

} // namespace kestrivon
