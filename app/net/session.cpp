#include "app/net/session.h"

namespace quelbor {

void SessionSignal::reportSessionLost() {
    _sessionLost = true;
    _endedByService = false;
    _signedInThisRun = false;
    emit changed();
}

void SessionSignal::reportSessionRefused(bool acceptedInThisRun) {
    _sessionLost = true;
    _endedByService = acceptedInThisRun || _signedInThisRun;
    _signedInThisRun = false;
    emit changed();
    emit refused();
}

void SessionSignal::reportSignedIn() {
    _sessionLost = false;
    _endedByService = false;
    _signedInThisRun = true;
    emit changed();
}

SessionController::SessionController(std::shared_ptr<TokenStore> tokens,
                                     std::shared_ptr<SessionSignal> signal)
    : _tokens(std::move(tokens))
    , _signal(std::move(signal))
    , _state(statusFrom()) {
    // The connection ends with this controller, which is its removal on disposal.
    connect(_signal.get(), &SessionSignal::changed, this, [this] { setState(statusFrom()); });
}

SessionStatus SessionController::statusFrom() const {
    if (_signal->sessionLost() || !_tokens->refreshToken())
        return SessionStatus::signedOut;
    return SessionStatus::signedIn;
}

void SessionController::setState(SessionStatus state) {
    if (state == _state)
        return;
    _state = state;
    emit stateChanged(state);
}

QCoro::Task<> SessionController::acceptTokens(TokenPair pair) {
    co_await _tokens->save(std::move(pair));
    _signal->reportSignedIn();
    setState(SessionStatus::signedIn);
}

QCoro::Task<> SessionController::forget() {
    co_await _tokens->clear();
    _signal->reportSessionLost();
    setState(SessionStatus::signedOut);
}

} // namespace quelbor
