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
    _tick.setSingleShot(true);
    _tick.setTimerType(Qt::PreciseTimer);
    connect(&_tick, &QTimer::timeout, this, [this] {
        if (!_waiting)
            return;
        emit changed();
        scheduleTick();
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
        stopWaiting();
    }
    emit changed();
}

void Loadable::retryWhenAllowed(const std::exception_ptr& failure) {
    stopWaiting();
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        if (!e.againAt() || *e.againAt() <= std::chrono::steady_clock::now() || _watchers == 0)
            return;
        _waiting = std::make_shared<const ApiException>(e);
        _againAt = *e.againAt();
        const auto left = std::max(std::chrono::steady_clock::duration::zero(),
                                   _againAt - std::chrono::steady_clock::now());
        // A little past the wait, so that the client no longer holds the call back.
        _retry.start(std::chrono::ceil<std::chrono::milliseconds>(left) + std::chrono::milliseconds(150));
        scheduleTick();
    } catch (...) {
    }
}

void Loadable::stopWaiting() {
    _retry.stop();
    _tick.stop();
    _waiting.reset();
}

void Loadable::scheduleTick() {
    using namespace std::chrono;
    const auto left = ceil<milliseconds>(_againAt - steady_clock::now());
    if (left <= 1s)
        return; // the text says one second until the read
    // The shown figure is the whole seconds left, rounded up: it drops when
    // the part of a second beyond them has run.
    const auto part = left % 1s;
    _tick.start((part == 0ms ? 1000ms : part) + 5ms); // past the change, never just before it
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
    stopWaiting();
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
        v = v.toError(_waiting ? kit::AsyncError{true, waitThenRetryText(*_waiting, secondsUntil(_againAt))}
                               : kit::AsyncError::from(_error));
    return v;
}

} // namespace quelbor::billing
