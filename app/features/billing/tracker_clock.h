#pragma once
// Time for the payment tracker's schedule: a monotonic now and one-shot
// callbacks. The product uses the event loop; tests step a fake clock.

#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace quelbor::billing {

class TrackerClock {
public:
    using Handle = std::shared_ptr<void>; // dropping it cancels the callback

    virtual ~TrackerClock() = default;
    virtual std::chrono::microseconds now() const = 0;
    // Runs `fn` once after `delay` unless the handle was dropped first.
    [[nodiscard]] virtual Handle after(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
};

class SystemTrackerClock : public TrackerClock {
public:
    SystemTrackerClock() { _elapsed.start(); }
    std::chrono::microseconds now() const override;
    Handle after(std::chrono::milliseconds delay, std::function<void()> fn) override;

private:
    QElapsedTimer _elapsed;
};

// Callbacks run only from advance(), in time order, with now() at their time.
class FakeTrackerClock : public TrackerClock {
public:
    std::chrono::microseconds now() const override { return _now; }
    Handle after(std::chrono::milliseconds delay, std::function<void()> fn) override;
    void advance(std::chrono::microseconds by);
    int pending() const;

private:
    struct Entry {
        std::chrono::microseconds at;
        std::function<void()> fn;
        std::weak_ptr<void> alive;
    };
    std::chrono::microseconds _now{0};
    std::multimap<std::chrono::microseconds, std::shared_ptr<Entry>> _queue;
};

} // namespace quelbor::billing
