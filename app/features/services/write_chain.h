#pragma once
// One write at a time, in the order they were started: each write waits for
// the one before (ignoring its failure, which went to its own caller). The
// tail is taken synchronously when run() is called, so a write started next
// always queues behind this one.

#include "app/features/dns/async_completion.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quelbor {

class WriteChain {
public:
    // `body` starts once every earlier write has ended; its error reaches the caller.
    QCoro::Task<> run(std::function<QCoro::Task<>()> body) {
        const std::optional<AsyncCompletion<bool>> before = _tail;
        const AsyncCompletion<bool> mine;
        _tail = mine;
        if (before)
            co_await *before;
        std::exception_ptr error;
        try {
            co_await body();
        } catch (...) {
            error = std::current_exception();
        }
        mine.complete(true);
        if (error)
            std::rethrow_exception(error);
    }

private:
    std::optional<AsyncCompletion<bool>> _tail;
};

} // namespace quelbor
