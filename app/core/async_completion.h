#pragma once
// A one-shot result that a coroutine can await and a callback completes: the
// bridge between Qt signals/callbacks and QCoro tasks. The first complete()
// wins; later ones are ignored, so a result and a time-out can race for it.
// The state is shared: copies complete the same result, and nothing here
// refers to the object that produced the callback.

#include "app/core/detached.h"

#include <QCoro/QCoroTask>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace quelbor {

template <class T> class AsyncCompletion {
public:
    AsyncCompletion()
        : _s(std::make_shared<State>()) {}

    bool complete(T value) const {
        if (_s->value)
            return false;
        _s->value = std::move(value);
        if (auto h = std::exchange(_s->waiter, {}))
            h.resume();
        return true;
    }
    bool isDone() const { return _s->value.has_value(); }

    // Awaitable (once).
    bool await_ready() const noexcept { return _s->value.has_value(); }
    void await_suspend(std::coroutine_handle<> h) const noexcept { _s->waiter = h; }
    T await_resume() const { return std::move(*_s->value); }

private:
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };
    std::shared_ptr<State> _s;
};

namespace detail {
// The time limit of one wait, which goes with the wait: a limit left armed
// after its wait ended would still wake its thread when it runs out (a
// 20 s limit on every call of a poll, a 4 s one on every latency probe). The
// timer goes by deleteLater, since the wait may end inside its own signal.
class LimitTimer {
public:
    template <class F>
    LimitTimer(std::chrono::milliseconds limit, Qt::TimerType type, F onExpiry)
        : _timer(new QTimer) {
        _timer->setSingleShot(true);
        _timer->setTimerType(type);
        QObject::connect(_timer, &QTimer::timeout, std::move(onExpiry));
        _timer->start(limit);
    }
    ~LimitTimer() {
        if (_timer->thread() == QThread::currentThread())
            _timer->stop();
        else
            QMetaObject::invokeMethod(_timer, &QTimer::stop, Qt::QueuedConnection);
        _timer->deleteLater();
    }
    LimitTimer(const LimitTimer&) = delete;
    LimitTimer& operator=(const LimitTimer&) = delete;

    // What QTimer::singleShot picks for a limit: precise below 2 s, else coarse.
    static Qt::TimerType typeFor(std::chrono::milliseconds limit) {
        return limit >= std::chrono::seconds(2) ? Qt::CoarseTimer : Qt::PreciseTimer;
    }

private:
    QTimer* _timer;
};

template <class T> QCoro::Task<> feedCompletion(QCoro::Task<T> task, AsyncCompletion<std::optional<T>> done) {
    done.complete(std::optional<T>(co_await std::move(task)));
}
inline QCoro::Task<> feedCompletion(QCoro::Task<> task, AsyncCompletion<std::optional<bool>> done) {
    co_await std::move(task);
    done.complete(std::optional<bool>(true));
}
} // namespace detail

// The task's result, or nothing when `limit` passes first. The task is not
// cancelled: it runs on to its end and its late result is dropped.
template <class T>
QCoro::Task<std::optional<T>> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit) {
    AsyncCompletion<std::optional<T>> done;
    runDetached(detail::feedCompletion(std::move(task), done), "timed task");
    if (done.isDone())
        co_return co_await done;
    detail::LimitTimer timer(limit, detail::LimitTimer::typeFor(limit),
                             [done] { done.complete(std::nullopt); });
    co_return co_await done;
}

// True when the task ended within `limit`.
inline QCoro::Task<bool> finishesWithin(QCoro::Task<> task, std::chrono::milliseconds limit) {
    AsyncCompletion<std::optional<bool>> done;
    runDetached(detail::feedCompletion(std::move(task), done), "timed task");
    if (done.isDone())
        co_return (co_await done).has_value();
    detail::LimitTimer timer(limit, detail::LimitTimer::typeFor(limit),
                             [done] { done.complete(std::nullopt); });
    co_return (co_await done).has_value();
}

} // namespace quelbor
