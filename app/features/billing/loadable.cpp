#include "app/features/billing/loadable.h"

#include "app/core/detached.h"
#include "app/net/api_exception.h"
#include "app/net/session.h"

namespace quelbor::billing {

Loadable::Loadable(QObject* parent)
    : QObject(parent) {
    _retry.setSingleShot(true);
    _retry.setTimerType(Qt::PreciseTimer);
    connect(&_retry, &QTimer::timeout, this, [this] {
        if (_watchers > 0 && _error && !_reading)
            refreshDetached();
    });
}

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
        retryWhenAllowed(failure);
    } else {
        store();
        _hasValue = true;
        _error = nullptr;
        _retry.stop();
        _waitText.clear();
    }
    emit changed();
}

void Loadable::retryWhenAllowed(const std::exception_ptr& failure) {
    _retry.stop();
    _waitText.clear();
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        const auto wait = e.heldFor() ? e.heldFor() : e.retryAfter();
        if (!wait || _watchers == 0)
            return;
        _waitText = waitThenRetryText(e, *wait);
        // A little past the wait, so that the client no longer holds the call back.
        _retry.start(std::chrono::milliseconds(*wait) + std::chrono::milliseconds(150));
    } catch (...) {
    }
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
    _retry.stop();
    _waitText.clear();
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
        v = v.toError(_waitText.isEmpty() ? kit::AsyncError::from(_error) : kit::AsyncError{true, _waitText});
    return v;
}

} // namespace quelbor::billing
