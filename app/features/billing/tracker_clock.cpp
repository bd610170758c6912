#include "app/features/billing/tracker_clock.h"

#include <QObject>
#include <QTimer>

namespace quelbor::billing {

std::chrono::microseconds SystemTrackerClock::now() const {
    return std::chrono::microseconds(_elapsed.nsecsElapsed() / 1000);
}

TrackerClock::Handle SystemTrackerClock::after(std::chrono::milliseconds delay, std::function<void()> fn) {
    // The timer belongs to the handle: dropping it stops the timer, which goes
    // later, since a callback may drop its own handle while the timer emits.
    std::shared_ptr<QTimer> timer(new QTimer, [](QTimer* t) {
        t->stop();
        t->deleteLater();
    });
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, [fn = std::move(fn)] { fn(); });
    timer->start(delay);
    return timer;
}

TrackerClock::Handle FakeTrackerClock::after(std::chrono::milliseconds delay, std::function<void()> fn) {
    auto token = std::make_shared<int>(0);
    auto entry = std::make_shared<Entry>(Entry{_now + delay, std::move(fn), token});
    _queue.emplace(entry->at, entry);
    return token;
}

void FakeTrackerClock::advance(std::chrono::microseconds by) {
    const auto until = _now + by;
    while (!_queue.empty() && _queue.begin()->first <= until) {
        auto entry = _queue.begin()->second;
        _queue.erase(_queue.begin());
        _now = entry->at;
        if (!entry->alive.expired())
            entry->fn();
    }
    _now = until;
}

int FakeTrackerClock::pending() const {
    int n = 0;
    for (const auto& [at, e] : _queue)
        n += e->alive.expired() ? 0 : 1;
    return n;
}

} // namespace quelbor::billing
