#pragma once
// Whether the user is signed in. The service client raises the SessionSignal
// when the service refuses a token renewal; the SessionController turns that
// (and sign-in / sign-out) into a SessionStatus the router reads.

#include "app/core/provider.h"
#include "app/net/token_pair.h"
#include "app/net/token_store.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>

namespace quelbor {

class SessionSignal : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool sessionLost() const { return _sessionLost; }
    // Whether the service ended, in this run, a session in use in this run (it
    // refused the renewal), not the user. A session kept from an earlier run and
    // refused at its first use was not in use: the start is an ordinary
    // signed-out one, without the notice of a session lost.
    bool endedByService() const { return _endedByService; }
    // Each notifies every time, also when the value does not change. A sign-out
    // reports the session lost; the service client reports it refused (with
    // whether the service had accepted it in this run), which also emits
    // refused(): the connection ends either way.
    void reportSessionLost();
    void reportSessionRefused(bool acceptedInThisRun = true);
    void reportSignedIn();

signals:
    void changed();
    void refused();

private:
    bool _sessionLost = false;
    bool _endedByService = false;
    bool _signedInThisRun = false;
};

enum class SessionStatus { signedIn, signedOut };

class SessionController : public QObject {
    Q_OBJECT
public:
    SessionController(std::shared_ptr<TokenStore> tokens, std::shared_ptr<SessionSignal> signal);

    SessionStatus state() const { return _state; }
    bool signedIn() const { return _state == SessionStatus::signedIn; }
    // Signed out because the service refused the session, not by the user.
    bool endedByService() const { return _signal->endedByService(); }

    // The end of every successful sign-in, registration or password reset.
    QCoro::Task<> acceptTokens(TokenPair pair);
    // The end of sign-out.
    QCoro::Task<> forget();

signals:
    void stateChanged(quelbor::SessionStatus state);

private:
    SessionStatus statusFrom() const;
    void setState(SessionStatus state);

    std::shared_ptr<TokenStore> _tokens;
    std::shared_ptr<SessionSignal> _signal;
    SessionStatus _state;
};

// Made by main before the bootstrap so the service client can raise it.
inline const Provider<SessionSignal> sessionSignalProvider{
    "sessionSignalProvider", [](ProviderScope&) -> std::shared_ptr<SessionSignal> {
        throw std::logic_error("sessionSignalProvider was read before it was overridden. main() creates the "
                               "signal before bootstrap "
                               "and passes it into ProviderScope.");
    }};

inline const Provider<SessionController> sessionProvider{"sessionProvider", [](ProviderScope& scope) {
                                                             return std::make_shared<SessionController>(
                                                                 scope.get(tokenStoreProvider),
                                                                 scope.get(sessionSignalProvider));
                                                         }};

} // namespace quelbor
