#include "kestrivon/direct/tasks.h"

#include <memory>
#include <thread>

#ifndef _WIN32
#include <pthread.h>
#endif

namespace kestrivon::direct {

namespace {
struct Start {
    TaskGroup* group;
    std::function<void()> fn;
    std::function<void()> done;
};

void runStart(Start* s) {
    std::unique_ptr<Start> own(s);
    try {
        own->fn();
    } catch (...) {
        // A task never takes the process down; its flow just ends.
    }
    own->fn = nullptr; // release captures before the group may see zero
    own->done();
}
} // namespace

bool TaskGroup::spawn(std::function<void()> fn) {
    {
        std::lock_guard lock(_mu);
        ++_running;
    }
    auto* s = new Start{this, std::move(fn), [this] {
                            std::lock_guard lock(_mu);
                            if (--_running == 0)
                                _cv.notify_all();
                        }};
#ifndef _WIN32
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t t;
    int rc = pthread_create(
        &t, &attr,
        [](void* arg) -> void* {
            runStart(static_cast<Start*>(arg));
            return nullptr;
        },
        s);
    pthread_attr_destroy(&attr);
    if (rc == 0)
        return true;
#else
    try {
        std::thread([s] { runStart(s); }).detach();
        return true;
    } catch (...) {
    }
#endif
    s->done = nullptr;
    delete s;
    std::lock_guard lock(_mu);
    if (--_running == 0)
        _cv.notify_all();
    return false;
}

void TaskGroup::wait() {
    std::unique_lock lock(_mu);
    _cv.wait(lock, [&] { return _running == 0; });
}

std::size_t TaskGroup::running() {
    std::lock_guard lock(_mu);
    return _running;
}

} // namespace kestrivon::direct
