/*
 * Sorts each packet to tunnel, direct or drop by its application, destination and port. Decide
 * first lets name lookups and applications outside the chosen set go direct, then walks the
 * profile keys that the destinations yield and settles on the first profile whose ports carry the
 * packet. The chosen set is guarded by a shared mutex and the two switches are relaxed atomics, so
 * they can change while packets are being decided.
 */
#include "kestrivon/route.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "kestrivon/os/lower_case.h"

namespace kestrivon {

std::string appKey(std::string_view name) {
    auto cut = name.find_last_of("/\\");
    std::string base(cut == std::string_view::npos ? name : name.substr(cut + 1));
    std::string low = lowerName(base);
    if (low.ends_with(".exe"))
        return low;
    return base;
}

Router::Router(const Destinations& dest, const std::vector<Profile>& profiles)
    : _dest(dest)
    , _profiles(profiles) {
    // The map holds pointers into the router's own copy, so _profiles must not be resized or
    // reordered after this loop.
    for (auto& p : _profiles) {
        _byKey[p.Key] = &p; // a later profile with the same key wins
        for (auto* list : {&p.Apps.Android, &p.Apps.Windows})
            for (auto& a : *list)
                _named.insert(appKey(a));
    }
}

void Router::Choose(const std::vector<std::string>& names) {
    StringSet next(names.begin(), names.end());
    std::unique_lock lock(_mu);
    // next was declared before the lock, so the old set is freed after the lock is released.
    _chosen.swap(next);
}

bool Router::isChosen(std::string_view app) const {
    std::shared_lock lock(_mu);
    return _chosen.empty() || _chosen.contains(app);
}

bool Router::Watched(std::string_view app) const {
    if (app.empty())
        return false;
    std::shared_lock lock(_mu);
    if (!_chosen.empty() && _chosen.contains(app))
        return true;
    return _named.contains(appKey(app));
}

bool Router::carries(const Profile& prof, const Packet& p) const {
    if (p.Proto == protoTcp) {
        for (auto port : prof.TCPPorts)
            if (port == p.DstPort)
                return true;
        for (auto port : prof.TLS.Ports)
            if (port == p.DstPort)
                return true;
        return false;
    }
    if (p.Proto == protoUdp) {
        for (auto& s : prof.UDPPorts)
            if (p.DstPort >= s.Lo && p.DstPort <= s.Hi)
                return true;
    }
    return false;
}

Decision Router::Decide(std::string_view app, const Packet& p) const {
    if (p.DstPort == 53 || p.DstPort == 853)
        return {};
    if (!isChosen(app))
        return {};
    Decision d;
    bool found = _dest.visitKeys(p.Dst, [&](std::string_view key) {
        auto it = _byKey.find(key);
        // Returning false moves on to the next key, so a profile that matches the address but not
        // the port does not end the search.
        if (it == _byKey.end() || !carries(*it->second, p))
            return false;
        d.profile = key;
        if (_up.load(std::memory_order_relaxed))
            d.verdict = Verdict::Tunnel;
        else if (_killSwitch.load(std::memory_order_relaxed))
            d.verdict = Verdict::Drop;
        else
            d.verdict = Verdict::Direct;
        return true;
    });
    if (!found)
        return {};
    return d;
}

} // namespace kestrivon
