#pragma once
// Helpers for tests of Qt code. The gtest main (qt_test_main.cpp) creates the
// application object on the offscreen platform with the software renderer.

#include "tests/support/task_probe.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>

namespace quelbor::test {

// Runs a task to its end on the event loop and returns its result (or throws
// its exception). Not QCoro::waitFor: in QCoro 0.8 it never returns when the
// task throws.
template <class T> T await(QCoro::Task<T>&& task) {
    auto probe = startTask(std::move(task));
    while (!probe->done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (probe->error)
        std::rethrow_exception(probe->error);
    return std::move(*probe->value);
}
inline void await(QCoro::Task<>&& task) {
    auto wrapped = [](QCoro::Task<> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    };
    await(wrapped(std::move(task)));
}

// Spins the event loop until `done` holds or the limit passes; returns `done()`.
inline bool spinUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    // `done` is asked once a turn and never again after it said yes: a
    // predicate that consumes what it finds (a line reader) must not be
    // asked twice for one answer.
    QElapsedTimer t;
    t.start();
    bool ok = false;
    while (!(ok = done()) && t.elapsed() < limit.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return ok;
}

// The timer events the main thread delivers until a precise timer of `span`,
// started now, runs out. A timer left armed for less than `span` fires before
// it (timers fire in the order they run out), so this counts leftovers by
// events, whatever the machine's load.
inline int timerEventsWithin(std::chrono::milliseconds span) {
    class Count : public QObject {
    public:
        explicit Count(QObject* except)
            : _except(except) {}
        bool eventFilter(QObject* receiver, QEvent* event) override {
            if (event->type() == QEvent::Timer && receiver != _except)
                ++n;
            return false;
        }
        int n = 0;

    private:
        QObject* _except;
    };
    QTimer end;
    end.setSingleShot(true);
    end.setTimerType(Qt::PreciseTimer);
    QEventLoop loop;
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    Count count(&end);
    qApp->installEventFilter(&count);
    end.start(span);
    loop.exec();
    qApp->removeEventFilter(&count);
    return count.n;
}

inline void spinFor(std::chrono::milliseconds d) {
    QEventLoop loop;
    QTimer::singleShot(d, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace quelbor::test
