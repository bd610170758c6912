#pragma once
// What belongs to the signed-in account and must go with it, and the way a
// view's action reports a service failure while the view is still shown.

#include "app/core/provider.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <utility>

namespace quelbor {

// Calls `onSignedOut` each time the session ends (sign-out or a refused
// renewal) and `onSignedIn` each time it starts, for as long as `receiver` lives.
// Scopes without a session (some tests) give no calls.
void followSession(ProviderScope& scope, QObject* receiver, std::function<void()> onSignedOut,
                   std::function<void()> onSignedIn = {});

// A controller of the signed-in account's data, made from `args`: it forgets
// what it read each time the session ends, and starts its first read now.
template <class Controller, class... Args>
std::shared_ptr<Controller> accountController(ProviderScope& scope, Args&&... args) {
    auto c = std::make_shared<Controller>(std::forward<Args>(args)...);
    followSession(scope, c.get(), [raw = c.get()] { raw->forget(); });
    c->ensureLoaded();
    return c;
}

// Runs a view's action: an ApiException becomes a failure snack on `context`
// when that item still exists; any other error goes to the uncaught handler.
void runViewAction(QCoro::Task<> task, QObject* context, const char* what);

} // namespace quelbor
