#pragma once
// Helpers for tests of Qt code. The gtest main (qt_test_main.cpp) creates the
// application object on the offscreen platform with the software renderer.

#include "tests/support/task_probe.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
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

// The one-shot timers of `interval` that fire on the main thread until a
// precise timer of `span`, started now, runs out. A time limit left armed for
// less than `span` fires before it (timers fire in the order they run out), so
// this counts leftovers by events, whatever the machine's load. Only timers of
// that interval that do not repeat count: what earlier tests of the process
// left running does not (pick an interval nothing else uses).
inline int oneShotTimersWithin(std::chrono::milliseconds span, std::chrono::milliseconds interval) {
    class Record : public QObject {
    public:
        Record(QObject* except, int interval)
            : _except(except)
            , _interval(interval) {}
        bool eventFilter(QObject* receiver, QEvent* event) override {
            if (event->type() != QEvent::Timer || receiver == _except ||
                !QAbstractEventDispatcher::instance())
                return false;
            // Still registered while it is delivered; a one-shot is gone after.
            const int id = static_cast<QTimerEvent*>(event)->timerId();
            for (const auto& info : QAbstractEventDispatcher::instance()->registeredTimers(receiver))
                if (info.timerId == id && info.interval == _interval)
                    fired.append({QPointer<QObject>(receiver), id});
            return false;
        }
        QList<QPair<QPointer<QObject>, int>> fired;

    private:
        QObject* _except;
        int _interval;
    };
    QTimer end;
    end.setSingleShot(true);
    end.setTimerType(Qt::PreciseTimer);
    QEventLoop loop;
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    Record record(&end, int(interval.count()));
    qApp->installEventFilter(&record);
    end.start(span);
    loop.exec();
    qApp->removeEventFilter(&record);
    int oneShots = 0;
    for (const auto& [receiver, id] : record.fired) {
        bool repeats = false;
        if (receiver)
            for (const auto& info : QAbstractEventDispatcher::instance()->registeredTimers(receiver))
                repeats = repeats || info.timerId == id;
        oneShots += repeats ? 0 : 1;
    }
    return oneShots;
}

inline void spinFor(std::chrono::milliseconds d) {
    QEventLoop loop;
    QTimer::singleShot(d, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace quelbor::test
