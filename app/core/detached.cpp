#include "app/core/detached.h"

#include <QDebug>

namespace quelbor {
namespace {

UncaughtHandler& handler() {
    static UncaughtHandler h;
    return h;
}

QCoro::Task<> guarded(QCoro::Task<> task, const char* context) {
    try {
        co_await std::move(task);
    } catch (...) {
        reportUncaught(std::current_exception(), context);
    }
}

} // namespace

void setUncaughtHandler(UncaughtHandler h) {
    handler() = std::move(h);
}

void reportUncaught(std::exception_ptr error, const char* context) {
    if (handler()) {
        handler()(error, context);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qDebug().noquote() << "uncaught error in" << context << ":" << e.what();
    } catch (...) {
        qDebug().noquote() << "uncaught error in" << context;
    }
}

void runDetached(QCoro::Task<> task, const char* context) {
    guarded(std::move(task), context);
}

} // namespace quelbor
