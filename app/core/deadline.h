#pragma once
// A time limit on a service call that keeps its exceptions: the call's result,
// its exception, or DeadlineExceeded when the limit passes first. The call is
// not cancelled; its late outcome is dropped. A call that may end after its
// caller is gone holds what it resumes into (holding()).

#include "app/core/async_completion.h"
#include "app/core/detached.h"

#include <QCoro/QCoroTask>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace quelbor {

class DeadlineExceeded : public std::runtime_error {
public:
    explicit DeadlineExceeded(const std::string& what)
        : std::runtime_error(what + " took too long") {}
};

namespace detail {
template <class T> struct DeadlineOutcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool late = false;
};

template <class T> QCoro::Task<> feedDeadline(QCoro::Task<T> task, AsyncCompletion<DeadlineOutcome<T>> done) {
    DeadlineOutcome<T> outcome;
    try {
        outcome.value.emplace(co_await std::move(task));
    } catch (...) {
        outcome.error = std::current_exception();
    }
    done.complete(std::move(outcome));
}
} // namespace detail

template <class T>
QCoro::Task<T> withDeadline(QCoro::Task<T> task, std::chrono::milliseconds limit, std::string what) {
    AsyncCompletion<detail::DeadlineOutcome<T>> done;
    runDetached(detail::feedDeadline(std::move(task), done), "deadline");
    // Precise: Qt lets a coarse timer of a few seconds fire up to 5 % early.
    std::optional<detail::LimitTimer> timer;
    if (!done.isDone())
        timer.emplace(limit, Qt::PreciseTimer, [done] {
            done.complete(detail::DeadlineOutcome<T>{std::nullopt, nullptr, true});
        });
    detail::DeadlineOutcome<T> outcome = co_await done;
    timer.reset();
    if (outcome.late)
        throw DeadlineExceeded(what);
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

// A member call of `owner` (made by the caller, e.g. `owner->obtain()`) whose
// frame keeps `owner` until the call ends: a call left running past a deadline
// then resumes into a live object, and into what that object holds, even when
// its caller and everyone else let go of it.
// (A coroutine's parameters live in its frame until the frame ends.)
template <class T, class Owner>
QCoro::Task<T> holding([[maybe_unused]] std::shared_ptr<Owner> owner, QCoro::Task<T> call) {
    co_return co_await std::move(call);
}

} // namespace quelbor
