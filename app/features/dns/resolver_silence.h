#pragma once
// Whether the personal resolver has gone quiet while Windows asks the
// forwarder: for `span` nothing was answered and every exchange failed, with
// at least `exchanges` failed (refusals aside) or the latency probe failing
// `probes` times in a row. A refusing resolver (401 or
// 403) answers, in its way: its refusals are the watchdog's road, not this one.
// The first answer ends the silence. Fed from the forwarder's counters as the
// tunnel reports them and from the probe's results; the clock is the caller's.

#include <chrono>
#include <cstdint>

namespace quelbor {

class ResolverSilence {
public:
    using Clock = std::chrono::steady_clock;
    struct Limits {
        std::chrono::milliseconds span = std::chrono::seconds(15);
        int exchanges = 3;
        int probes = 2;
    };

    ResolverSilence() = default;
    explicit ResolverSilence(Limits limits)
        : _limits(limits) {}

    // The forwarder's counters at `now` (a new forwarder's counters start a new
    // run). `refused` 0: refusals count as failures (nothing else answers them).
    void counters(std::int64_t answered, std::int64_t failed, std::int64_t refused, Clock::time_point now);
    // A latency probe's outcome at `now`.
    void probe(bool reached, Clock::time_point now);
    bool silent() const { return _silent; }
    // A new connection: nothing heard yet, nothing counted.
    void reset() { *this = ResolverSilence(_limits); }
    // A new forwarder, its counters at 0, starts the run at `now`.
    void startAt(Clock::time_point now) {
        reset();
        counters(0, 0, 0, now);
    }

private:
    void _judge(Clock::time_point now);

    Limits _limits;
    bool _started = false;
    bool _silent = false;
    // The counters at the run's start.
    std::int64_t _answered = 0;
    std::int64_t _failed = 0;
    std::int64_t _refused = 0;
    std::int64_t _failedSince = 0;
    int _probesFailed = 0;
    Clock::time_point _since{};
};

} // namespace quelbor
