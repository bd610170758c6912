#pragma once
// The direct path's workers for calls that may wait (echo operations, local
// answers): threads with small stacks, made when work finds none idle, up to
// a fixed number, and ended after a few idle seconds, so a path that only
// relays holds none.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string_view>

namespace kestrivon::direct {

class WorkerPool {
public:
    // Told of every job that ended by an exception (its flow just ends; the
    // process goes on). Any thread.
    using FailureFunc = std::function<void(std::string_view what)>;

    // Without a function of its own, failures go to standard error.
    explicit WorkerPool(std::size_t maxThreads, FailureFunc onFailure = {});
    ~WorkerPool(); // close()
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues fn; false once closed or when no thread could be made for it
    // while none runs (fn not run).
    bool submit(std::function<void()> fn);
    // Runs every queued job, then ends the threads; later submits fail.
    void close();
    std::size_t pending(); // jobs queued or running
    std::size_t threads();
    std::size_t failed(); // jobs that ended by an exception

private:
    void work();
    bool startThread(); // with _mu held
    void jobFailed(std::string_view what);

    const std::size_t _max;
    FailureFunc _onFailure;
    std::mutex _mu;
    std::condition_variable _cv, _doneCv;
    std::deque<std::function<void()>> _jobs;
    std::size_t _threads = 0, _idle = 0, _running = 0, _failed = 0;
    bool _closed = false;
};

} // namespace kestrivon::direct
