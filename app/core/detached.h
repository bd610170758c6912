#pragma once
// Coroutines that nobody awaits (timer ticks, QML handlers) start here, so that
// no exception is lost or ends the program: each one goes to the handler that
// the crash log installs.

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>

namespace quelbor {

using UncaughtHandler = std::function<void(std::exception_ptr error, const char* context)>;

// Installs the receiver of uncaught errors; the default logs them.
void setUncaughtHandler(UncaughtHandler handler);
void reportUncaught(std::exception_ptr error, const char* context);

void runDetached(QCoro::Task<> task, const char* context);

template <class T> void runDetached(QCoro::Task<T> task, const char* context) {
    runDetached([](QCoro::Task<T> t) -> QCoro::Task<> { co_await std::move(t); }(std::move(task)), context);
}

} // namespace quelbor
