#pragma once
// Learned IPv4 addresses routed into the adapter (as /32, on the link), each
// once per run. The routes follow the destinations' one cap: an address the
// destinations drop for room loses its route, and the routes themselves
// never exceed the same number, giving way first to the oldest address that
// is no longer learned. So a still-learned address never loses its route.
// Routes of addresses that merely expired stay, as learned routes do.

#include <cstddef>
#include <deque>
#include <unordered_set>
#include <vector>

#include "kestrivon/learn.h"
#include "kestrivon/os/adapter.h"

namespace kestrivon {

class LearnedRoutes {
public:
    // Both outlive this object. Used by one thread (the control task).
    LearnedRoutes(Adapter& adapter, Destinations& dest, std::size_t cap = Destinations::maxLearned)
        : _adapter(adapter)
        , _dest(dest)
        , _cap(cap) {}

    // After a learning: drops the routes of what the destinations evicted
    // since the last call, then routes each new IPv4 address of `learned`.
    // A refused route is not retried.
    void update(const std::vector<Addr>& learned);

    std::size_t size() const { return _order.size(); }

private:
    void drop(const Addr& a);

    Adapter& _adapter;
    Destinations& _dest;
    std::size_t _cap;
    std::unordered_set<Addr, AddrHash> _set;
    std::deque<Addr> _order; // oldest first
};

} // namespace kestrivon
