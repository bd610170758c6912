#pragma once
// Time as the tunnel sees it. Tests drive a fake clock so the protocol's
// timers (minutes) run in microseconds.
#include <chrono>

namespace kestrivon::wg {

using Nanos = std::chrono::nanoseconds;

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time, for every timer.
    virtual Nanos now() const = 0;
    // Time since the Unix epoch, for handshake timestamps and the reported
    // last handshake time.
    virtual Nanos wallNow() const = 0;
};

class SystemClock final : public Clock {
public:
    Nanos now() const override {
        return std::chrono::duration_cast<Nanos>(std::chrono::steady_clock::now().time_since_epoch());
    }
    Nanos wallNow() const override {
        return std::chrono::duration_cast<Nanos>(std::chrono::system_clock::now().time_since_epoch());
    }
};

} // namespace kestrivon::wg
