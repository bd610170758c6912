#include "kestrivon/direct/tasks.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#ifndef _WIN32
#include <pthread.h>
#endif

namespace kestrivon::direct {

namespace {
struct Start {
    std::function<void()> fn;
    std::function<void(std::string_view)> failed;
    std::function<void()> done;
};

void runStart(Start* s) {
    std::unique_ptr<Start> own(s);
    // A task never takes the process down; its flow just ends, and is told.
    try {
        own->fn();
    } catch (const std::exception& e) {
        own->failed(e.what());
    } catch (...) {
        own->failed("unknown exception");
    }
    own->fn = nullptr; // release captures before the group may see zero
    own->done();
}
} // namespace

TaskGroup::TaskGroup(FailureFunc onFailure)
    : _onFailure(std::move(onFailure)) {}

void TaskGroup::taskFailed(std::string_view what) {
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

std::size_t TaskGroup::failed() {
    std::lock_guard lock(_mu);
    return _failed;
}

bool TaskGroup::spawn(std::function<void()> fn) {
    {
        std::lock_guard lock(_mu);
        ++_running;
    }
    auto* s = new Start{std::move(fn), [this](std::string_view what) { taskFailed(what); },
                        [this] {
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
