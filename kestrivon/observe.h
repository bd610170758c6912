#pragma once
// Observation windows: which watched applications send traffic directly to
// destinations that no profile carried, grouped by port and prefix.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "kestrivon/addr.h"
#include "kestrivon/packet.h"

namespace kestrivon {

struct Observation {
    std::string App;
    std::string Proto; // "tcp" or "udp"
    std::uint16_t Port = 0;
    std::string Prefix;
    std::string Profile; // left out of the JSON when empty
    std::int64_t Packets = 0;
    std::int64_t Bytes = 0;
    std::int64_t Flows = 0;
    bool operator==(const Observation&) const = default;
};

struct ObservationReport {
    std::int64_t Since = 0; // Unix seconds
    std::int64_t Until = 0;
    std::int64_t Dropped = 0;
    std::vector<Observation> Rows; // largest bytes first
};

// TCP or UDP, to a global unicast, non-private destination, on a port that
// is none of 0, 53, 80, 123, 443, 853, 1900, 5353.
bool Watchable(const Packet& p);

// IPv4 (IPv4-mapped taken as IPv4) masked to /24, IPv6 to /48.
Prefix prefixOf(const Addr& a);

class Observer {
public:
    using Clock = std::chrono::system_clock;
    static constexpr std::size_t maxRows = 2000;

    explicit Observer(std::function<Clock::time_point()> now = [] { return Clock::now(); });

    // Thread-safe (adapter reader).
    void Add(const std::string& app, const std::string& profile, bool newFlow, const Packet& p);
    // Closes the window and starts the next.
    ObservationReport Take();

private:
    struct Key {
        std::string app;
        std::uint8_t proto;
        std::uint16_t port;
        Prefix prefix;
        std::string profile;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept;
    };
    struct Val {
        std::int64_t packets = 0, bytes = 0, flows = 0;
    };

    std::mutex _mu;
    std::unordered_map<Key, Val, KeyHash> _m;
    Clock::time_point _since;
    std::int64_t _dropped = 0;
    std::function<Clock::time_point()> _now;
};

} // namespace kestrivon
