#include "app/features/billing/loadable.h"

#include "app/core/detached.h"
#include "app/net/session.h"

namespace quelbor::billing {

Loadable::Loadable(QObject* parent)
    : QObject(parent) {}

Loadable::~Loadable() {
    *_alive = false;
}

void Loadable::followSession(ProviderScope& scope) {
    connect(&scope.read(sessionProvider), &SessionController::stateChanged, this, [this](SessionStatus s) {
        if (s == SessionStatus::signedOut)
            reset();
    });
}

void Loadable::watch() {
    ++_watchers;
    if (!_hasValue && !_reading && !_error)
        runDetached(refresh(), "billing load");
}

void Loadable::unwatch() {
    if (_watchers > 0)
        --_watchers;
}

void Loadable::refreshDetached() {
    runDetached(refresh(), "billing refresh");
}

QCoro::Task<> Loadable::refresh() {
    return run();
}

QCoro::Task<> Loadable::run() {
    const int generation = ++_generation;
    auto alive = _alive;
    _reading = true;
    std::function<void()> store;
    std::exception_ptr failure;
    try {
        store = co_await fetch();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive || generation != _generation)
        co_return;
    _reading = false;
    if (failure) {
        _error = failure;
    } else {
        store();
        _hasValue = true;
        _error = nullptr;
    }
    emit changed();
}

void Loadable::invalidate() {
    reset();
    if (_watchers > 0)
        runDetached(refresh(), "billing reload");
    emit invalidated();
}

void Loadable::reset() {
    ++_generation;
    _reading = false;
    _hasValue = false;
    _error = nullptr;
    clearValue();
    emit changed();
}

kit::AsyncValue Loadable::state() const {
    auto v = kit::AsyncValue::loading();
    if (_hasValue)
        v = v.toData(present());
    if (_error)
        v = v.toError(kit::AsyncError::from(_error));
    return v;
}

} // namespace quelbor::billing
