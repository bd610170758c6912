#pragma once
// The platform's connectivity changes for whoever needs them, on any thread:
// the platform watch (app/features/identity/connectivity.h) reports here, and
// every subscriber's callback runs on the thread of its context object, by a
// queued call.

#include <QObject>

#include <functional>
#include <memory>

namespace quelbor {

class NetworkChanges {
public:
    // `onChange` runs on `context`'s thread after every report until the
    // returned subscription is destroyed (on that thread, before `context`).
    [[nodiscard]] static std::shared_ptr<void> subscribe(QObject* context, std::function<void()> onChange);
    // Any thread.
    static void report();
};

} // namespace quelbor
