#pragma once
// Bytes through the tunnel per application and profile, and the current rate.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kestrivon {

struct Usage {
    std::string App;
    std::string Profile;
    std::int64_t Up = 0;
    std::int64_t Down = 0;
    bool operator==(const Usage&) const = default;
};

class Counter {
public:
    using Clock = std::chrono::steady_clock;

    Counter() = default;

    // Thread-safe: adapter reader (up) and tunnel threads (down).
    void Add(const std::string& app, const std::string& profile, bool up, std::int64_t bytes);
    // Bytes of the last completed window (not divided by its length).
    std::pair<std::int64_t, std::int64_t> Rates();
    // Every row, largest up + down first.
    std::vector<Usage> Snapshot() const;

    void setClock(std::function<Clock::time_point()> now) { _now = std::move(now); }

private:
    void roll(); // with _mu held

    mutable std::mutex _mu;
    std::map<std::string, Usage, std::less<>> _byKey; // app '\0' profile
    std::string _keyBuf;                              // reused so that a known row costs no allocation
    std::function<Clock::time_point()> _now = [] { return Clock::now(); };
    Clock::time_point _window{}; // the zero time until the first roll
    bool _started = false;
    std::int64_t _winUp = 0, _winDown = 0;
    std::int64_t _rateUp = 0, _rateDown = 0;
};

} // namespace kestrivon
