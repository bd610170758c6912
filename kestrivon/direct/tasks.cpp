/*
 * Runs queued jobs on detached threads that share one mutex-guarded queue and a set of counters.
 * submit() starts a thread only when the idle ones can't cover the queue and the limit allows it,
 * and a thread leaves after three idle seconds. Since nothing joins the threads, close() relies on
 * their count falling to zero.
 */
#include "kestrivon/direct/tasks.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>

#ifndef _WIN32
#include <pthread.h>
#endif

namespace kestrivon::direct {

namespace {
constexpr auto idleEnd = std::chrono::seconds(3);
}

WorkerPool::WorkerPool(std::size_t maxThreads, FailureFunc onFailure)
    : _max(maxThreads)
    , _onFailure(std::move(onFailure)) {}

WorkerPool::~WorkerPool() {
    close();
}

// Must be called without _mu held: it locks for the count and unlocks before the callback, so the
// callback may itself call submit() or pending().
void WorkerPool::jobFailed(std::string_view what) {
    {
        std::lock_guard lock(_mu);
        ++_failed;
    }
    if (_onFailure) {
        _onFailure(what);
        return;
    }
    std::string line = "kestrivon: direct: a task failed: " + std::string(what) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

bool WorkerPool::submit(std::function<void()> fn) {
    std::lock_guard lock(_mu);
    if (_closed)
        return false;
    _jobs.push_back(std::move(fn));
    // Idle threads are weighed against the whole queue because a notified thread still counts as
    // idle until it wakes: with one idle and two jobs queued, 1 >= 2 fails and another thread is
    // started.
    if (_idle >= _jobs.size() || _threads >= _max || startThread()) {
        _cv.notify_one();
        return true;
    }
    if (_threads > 0)
        return true; // a busy thread takes it later
    // _mu has been held since the push, so the back of the queue is still fn.
    _jobs.pop_back();
    return false;
}

bool WorkerPool::startThread() {
    ++_threads;
#ifndef _WIN32
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t t;
    int rc = pthread_create(
        &t, &attr,
        [](void* self) -> void* {
            static_cast<WorkerPool*>(self)->work();
            return nullptr;
        },
        this);
    pthread_attr_destroy(&attr);
    if (rc == 0)
        return true;
#else
    try {
        std::thread([this] { work(); }).detach();
        return true;
    } catch (...) {
    }
#endif
    --_threads;
    return false;
}

void WorkerPool::work() {
    std::unique_lock lock(_mu);
    for (;;) {
        ++_idle;
        bool woken = _cv.wait_for(lock, idleEnd, [&] { return !_jobs.empty() || _closed; });
        --_idle;
        // After close() a thread leaves only once the queue is empty, so jobs accepted earlier
        // still run.
        if (_jobs.empty() && (_closed || !woken))
            break;
        if (_jobs.empty())
            continue;
        std::function<void()> fn = std::move(_jobs.front());
        _jobs.pop_front();
        ++_running;
        lock.unlock();
        // A job never takes the process down; its flow just ends, and is told.
        try {
            fn();
        } catch (const std::exception& e) {
            jobFailed(e.what());
        } catch (...) {
            jobFailed("unknown exception");
        }
        fn = nullptr; // its captures go before close() may return
        lock.lock();
        --_running;
    }
    // Notified with _mu held, so close() can't return, and the pool be destroyed, before the
    // notify is done.
    if (--_threads == 0)
        _doneCv.notify_all();
}

void WorkerPool::close() {
    std::unique_lock lock(_mu);
    _closed = true;
    _cv.notify_all();
    _doneCv.wait(lock, [&] { return _threads == 0; });
}

std::size_t WorkerPool::pending() {
    std::lock_guard lock(_mu);
    return _jobs.size() + _running;
}

std::size_t WorkerPool::threads() {
    std::lock_guard lock(_mu);
    return _threads;
}

std::size_t WorkerPool::failed() {
    std::lock_guard lock(_mu);
    return _failed;
}

} // namespace kestrivon::direct
