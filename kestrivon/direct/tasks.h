#pragma once
// Tasks of the direct path: threads with small stacks (a relay needs little),
// counted so Close can wait for every one of them.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string_view>

namespace kestrivon::direct {

class TaskGroup {
public:
    // Told of every task that ended by an exception (its flow just ends; the
    // process goes on). Any thread.
    using FailureFunc = std::function<void(std::string_view what)>;

    // Without a function of its own, failures go to standard error.
    explicit TaskGroup(FailureFunc onFailure = {});

    // Runs fn on a new thread; false when no thread could be made (fn not run).
    bool spawn(std::function<void()> fn);
    void wait(); // until every spawned task has returned
    std::size_t running();
    std::size_t failed(); // tasks that ended by an exception

private:
    void taskFailed(std::string_view what);

    FailureFunc _onFailure;
    std::mutex _mu;
    std::condition_variable _cv;
    std::size_t _running = 0;
    std::size_t _failed = 0;
};

} // namespace kestrivon::direct
