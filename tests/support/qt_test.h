#pragma once
// Helpers for tests of Qt code. The gtest main (qt_test_main.cpp) creates the
// application object on the offscreen platform with the software renderer.

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <optional>
#include <functional>

namespace quelbor::test {

// Runs a task to its end on a nested event loop and returns its result (or
// throws what it threw: QCoro's waitFor alone would hang on a late exception).
template <class T>
T await(QCoro::Task<T>&& task) {
    std::exception_ptr error;
    auto guarded = [](QCoro::Task<T> t, std::exception_ptr* err) -> QCoro::Task<std::optional<T>> {
        try {
            co_return co_await std::move(t);
        } catch (...) {
            *err = std::current_exception();
        }
        co_return std::nullopt;
    }(std::move(task), &error);
    auto result = QCoro::waitFor(std::move(guarded));
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}
inline void await(QCoro::Task<>&& task) {
    std::exception_ptr error;
    auto guarded = [](QCoro::Task<> t, std::exception_ptr* err) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            *err = std::current_exception();
        }
    }(std::move(task), &error);
    QCoro::waitFor(std::move(guarded));
    if (error) std::rethrow_exception(error);
}

// Spins the event loop until `done` holds or the limit passes; returns `done()`.
inline bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limit.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

inline void spinFor(std::chrono::milliseconds d) {
    QEventLoop loop;
    QTimer::singleShot(d, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace quelbor::test
