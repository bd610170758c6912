#pragma once
// The per-packet decision: tunnel, direct or drop.

#include <atomic>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kestrivon/config.h"
#include "kestrivon/learn.h"
#include "kestrivon/packet.h"

namespace kestrivon {

enum class Verdict { Direct = 0, Tunnel = 1, Drop = 2 };

struct Decision {
    Verdict verdict = Verdict::Direct;
    std::string profile; // empty when no profile carries the packet
    bool operator==(const Decision&) const = default;
};

// The text after the last slash or backslash; lower case when it ends in
// ".exe" (any case), else unchanged.
std::string appKey(std::string_view name);

// Lets the string sets and maps be searched by string_view without a copy.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using StringSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;

class Router {
public:
    // dest outlives the router.
    Router(const Destinations& dest, const std::vector<Profile>& profiles);

    // Replaces the chosen set (empty: every application). Control thread.
    void Choose(const std::vector<std::string>& names);
    bool isChosen(std::string_view app) const;
    // Chosen by the user, or named by a profile's apps: may be observed.
    bool Watched(std::string_view app) const;

    void SetKillSwitch(bool on) { _killSwitch.store(on, std::memory_order_relaxed); }
    void SetTunnelUp(bool up) { _up.store(up, std::memory_order_relaxed); }
    bool killSwitch() const { return _killSwitch.load(std::memory_order_relaxed); }

    Decision Decide(std::string_view app, const Packet& p) const;

private:
    bool carries(const Profile& prof, const Packet& p) const;

    const Destinations& _dest;
    std::unordered_map<std::string, const Profile*, StringHash, std::equal_to<>> _byKey;
    std::atomic<bool> _killSwitch{false};
    std::atomic<bool> _up{false};
    mutable std::shared_mutex _mu;
    StringSet _chosen;
    StringSet _named;
    std::vector<Profile> _profiles;
};

} // namespace kestrivon
