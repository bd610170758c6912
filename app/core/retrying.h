#pragma once
// An asynchronous load under a provider scope's retry rule: tried again after
// each failure for as long as the rule gives a delay; then the last error
// reaches the caller.

#include "app/core/provider.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QTimer>

#include <functional>

namespace quelbor {

template <class T>
QCoro::Task<T> loadWithRetry(ProviderScope::RetryRule rule, std::function<QCoro::Task<T>()> load) {
    for (int retry = 0;; ++retry) {
        std::exception_ptr error;
        try {
            co_return co_await load();
        } catch (...) {
            error = std::current_exception();
        }
        const auto wait = rule ? rule(retry, error) : std::nullopt;
        if (!wait)
            std::rethrow_exception(error);
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(*wait);
        co_await timer;
    }
}

} // namespace quelbor
