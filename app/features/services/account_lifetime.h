#pragma once
// What belongs to the signed-in account and must go with it, and the way a
// view's action reports a service failure while the view is still shown.

#include "app/core/provider.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>

namespace quelbor {

// Calls `onSignedOut` each time the session ends (sign-out or a refused
// renewal) and `onSignedIn` each time it starts, for as long as `receiver` lives.
// Scopes without a session (some tests) give no calls.
void followSession(ProviderScope& scope, QObject* receiver, std::function<void()> onSignedOut,
                   std::function<void()> onSignedIn = {});

// Runs a view's action: an ApiException becomes a failure snack on `context`
// when that item still exists; any other error goes to the uncaught handler.
void runViewAction(QCoro::Task<> task, QObject* context, const char* what);

} // namespace quelbor
