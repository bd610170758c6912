/*
 * Counts packets, bytes and new flows per application, protocol, port, destination prefix and
 * profile, and hands the totals out as a report. Watchable tells which packets are worth counting,
 * but Add does not call it, so that choice lies with the caller. Add and Take share one table
 * under a mutex; Take swaps it for an empty one and builds the rows after unlocking, so sorting
 * does not hold up Add.
 */
#include "kestrivon/observe.h"

#include <algorithm>

namespace kestrivon {

namespace {

bool isPrivate(const Addr& a) {
    if (a.is4()) {
        auto b = a.bytes;
        // The middle test is 172.16/12: a second byte of 20 gives 20 & 0xf0 = 16 and matches, 32
        // gives 32 and does not.
        return b[0] == 10 || (b[0] == 172 && (b[1] & 0xf0) == 16) || (b[0] == 192 && b[1] == 168);
    }
    return (a.bytes[0] & 0xfe) == 0xfc;
}

bool globalUnicast(const Addr& a) {
    if (!a.valid() || a.isUnspecified() || a.isLoopback() || a.isLinkLocal() || a.isMulticast())
        return false;
    if (a.is4() && a.v4Value() == 0xffffffffu)
        return false;
    return true;
}

std::int64_t unixSeconds(Observer::Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

} // namespace

bool Watchable(const Packet& p) {
    if (p.Proto != protoTcp && p.Proto != protoUdp)
        return false;
    // Unmapped first, so that an IPv4-mapped address meets the IPv4 tests.
    Addr d = p.Dst.unmap();
    if (!globalUnicast(d) || isPrivate(d))
        return false;
    switch (p.DstPort) {
    case 0:
    case 53:
    case 80:
    case 123:
    case 443:
    case 853:
    case 1900:
    case 5353:
        return false;
    default:
        return true;
    }
}

Prefix prefixOf(const Addr& raw) {
    Addr a = raw.unmap();
    return Prefix{a, a.is4() ? 24 : 48}.masked();
}

std::size_t Observer::KeyHash::operator()(const Key& k) const noexcept {
    std::size_t h = std::hash<std::string>{}(k.app);
    h = h * 31 + k.proto;
    h = h * 31 + k.port;
    h = h * 31 + AddrHash{}(k.prefix.addr) + std::size_t(k.prefix.bits);
    h = h * 31 + std::hash<std::string>{}(k.profile);
    return h;
}

Observer::Observer(std::function<Clock::time_point()> now)
    : _now(std::move(now)) {
    // Set in the body because _since is declared before _now and would be initialised while _now
    // is still unset.
    _since = _now();
}

void Observer::Add(const std::string& app, const std::string& profile, bool newFlow, const Packet& p) {
    if (app.empty())
        return;
    Key key{app, p.Proto, p.DstPort, prefixOf(p.Dst), profile};
    std::lock_guard lock(_mu);
    auto it = _m.find(key);
    if (it == _m.end()) {
        // A full table still counts into the rows it has. A packet that would need a new row is
        // dropped, and _dropped counts such packets, not rows.
        if (_m.size() >= maxRows) {
            ++_dropped;
            return;
        }
        it = _m.emplace(std::move(key), Val{}).first;
    }
    it->second.packets += 1;
    it->second.bytes += std::int64_t(p.Len);
    if (newFlow)
        it->second.flows += 1;
}

ObservationReport Observer::Take() {
    std::unordered_map<Key, Val, KeyHash> m;
    ObservationReport r;
    {
        std::lock_guard lock(_mu);
        m.swap(_m);
        r.Since = unixSeconds(_since);
        r.Dropped = _dropped;
        _since = _now();
        _dropped = 0;
    }
    r.Rows.reserve(m.size());
    // Anything other than TCP is labelled udp, so Add must be given just those two protocols.
    for (auto& [k, v] : m)
        r.Rows.push_back(Observation{k.app, k.proto == protoTcp ? "tcp" : "udp", k.port, k.prefix.text(),
                                     k.profile, v.packets, v.bytes, v.flows});
    std::stable_sort(r.Rows.begin(), r.Rows.end(), [](auto& a, auto& b) { return a.Bytes > b.Bytes; });
    r.Until = unixSeconds(_now());
    return r;
}

} // namespace kestrivon
