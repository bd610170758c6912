#pragma once
// Tasks of the direct path: threads with small stacks (a relay needs little),
// counted so Close can wait for every one of them.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace kestrivon::direct {

class TaskGroup {
public:
    // Runs fn on a new thread; false when no thread could be made (fn not run).
    bool spawn(std::function<void()> fn);
    void wait(); // until every spawned task has returned
    std::size_t running();

private:
    std::mutex _mu;
    std::condition_variable _cv;
    std::size_t _running = 0;
};

} // namespace kestrivon::direct
