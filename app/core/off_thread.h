#pragma once
// Slow synchronous work (folder walks, file reads, a call that waits for the
// user's consent) kept off the UI thread: the work runs on the global thread
// pool and the awaiting coroutine resumes on the main thread with its result
// or its exception. Awaited on the main thread only; the work must not touch
// objects of the main thread.

#include "app/core/async_completion.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <optional>

namespace quelbor {

namespace detail {
template <class T> struct PoolOutcome {
    std::optional<T> value;
    std::exception_ptr error;
};
} // namespace detail

template <class T> QCoro::Task<T> offThread(std::function<T()> work) {
    AsyncCompletion<detail::PoolOutcome<T>> done;
    QThreadPool::globalInstance()->start([work = std::move(work), done] {
        detail::PoolOutcome<T> outcome;
        try {
            outcome.value.emplace(work());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [done, outcome = std::move(outcome)]() mutable { done.complete(std::move(outcome)); },
            Qt::QueuedConnection);
    });
    detail::PoolOutcome<T> outcome = co_await done;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

} // namespace quelbor
