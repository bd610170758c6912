#pragma once
// The thread of the DNS answer path: the forwarder's listeners, its DoH client
// and connections, and the latency probe run on this thread's own event loop,
// so no frame, page or slow call of the UI thread delays a lookup.
//
// Threading rule:
// - A DnsThread is acquired, used and released on the application's main
//   thread. While anyone holds it, it is one thread shared by all holders;
//   the last release stops it and joins it.
// - Objects handed to the thread (moved there, or made by work run there) are
//   used and destroyed there only. The main thread reaches them through
//   run()/post() and never touches them directly; results come back by a
//   queued call to the main thread.
// - Work posted before the release still runs: after its loop ends the thread
//   delivers what was posted to it before it exits.
// - The thread also ends, and is joined, as the application object begins
//   to be destroyed (a post routine), whoever still holds it: its sockets use
//   Qt's TLS backend, which the application object takes down on its way
//   out, so nothing may run there by then. Work posted before still runs;
//   work posted after is dropped (what it would have destroyed is left to
//   the process's end), and run() then fails at once. Whatever runs after
//   the main loop (the quit sequence's nested loop on aboutToQuit, the
//   objects destroyed before the application object) still has the thread.

#include "app/core/async_completion.h"
#include "app/core/detached.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QThread>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace quelbor {

class DnsThread {
public:
    // The running thread, started when nobody held it.
    static std::shared_ptr<DnsThread> acquire();
    ~DnsThread();
    DnsThread(const DnsThread&) = delete;
    DnsThread& operator=(const DnsThread&) = delete;

    QThread* thread() { return _thread.get(); }
    // An object living on the thread: the context of queued calls there.
    QObject* worker() const { return _worker; }
    // An object living on the main thread, as long as this thread is held.
    QObject* home() { return &_home; }

    // Runs `work` there without waiting; dropped once the thread has ended.
    void post(std::function<void()> work);

    // Ends the loop once what was posted has run, and joins the thread (on
    // the last release, or as the application object is destroyed).
    void end();
    bool ended() const { return _ended; }

    // Runs the task that `work` makes there and resumes the caller on the
    // main thread with its result or its exception.
    template <class T> QCoro::Task<T> run(std::function<QCoro::Task<T>()> work);

    DnsThread();

private:
    std::unique_ptr<QThread> _thread;
    QObject* _worker = nullptr; // destroyed by the thread as it ends
    QObject _home;
    bool _ended = false;
};

namespace detail {
template <class T> struct ThreadOutcome {
    std::optional<T> value;
    std::exception_ptr error;
};

template <class T>
QCoro::Task<> sendBack(std::function<QCoro::Task<T>()> work, AsyncCompletion<ThreadOutcome<T>> done,
                       QObject* home) {
    ThreadOutcome<T> outcome;
    try {
        outcome.value.emplace(co_await work());
    } catch (...) {
        outcome.error = std::current_exception();
    }
    QMetaObject::invokeMethod(
        home, [done, outcome = std::move(outcome)]() mutable { done.complete(std::move(outcome)); },
        Qt::QueuedConnection);
}
} // namespace detail

template <class T> QCoro::Task<T> DnsThread::run(std::function<QCoro::Task<T>()> work) {
    if (_ended)
        throw std::runtime_error("the DNS thread has ended");
    AsyncCompletion<detail::ThreadOutcome<T>> done;
    QObject* home = &_home;
    post([work = std::move(work), done, home]() mutable {
        runDetached(detail::sendBack<T>(std::move(work), done, home), "dns thread");
    });
    detail::ThreadOutcome<T> outcome = co_await done;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

} // namespace quelbor
