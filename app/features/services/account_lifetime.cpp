#include "app/features/services/account_lifetime.h"

#include "app/core/detached.h"
#include "app/net/api_exception.h"
#include "app/net/session.h"
#include "app/ui_kit/snack.h"

#include <QDebug>
#include <QPointer>

#include <stdexcept>

namespace quelbor {

void followSession(ProviderScope& scope, QObject* receiver, std::function<void()> onSignedOut,
                   std::function<void()> onSignedIn) {
    std::shared_ptr<SessionController> session;
    try {
        session = scope.get(sessionProvider);
    } catch (const std::logic_error&) {
        return; // no session in this scope
    }
    QObject::connect(session.get(), &SessionController::stateChanged, receiver,
                     [out = std::move(onSignedOut), in = std::move(onSignedIn)](SessionStatus s) {
                         if (s == SessionStatus::signedOut && out)
                             out();
                         else if (s == SessionStatus::signedIn && in)
                             in();
                     });
}

namespace {
QCoro::Task<> reportingFailure(QCoro::Task<> task, QPointer<QObject> context) {
    try {
        co_await std::move(task);
    } catch (const ApiException& e) {
        if (context)
            kit::QSnack::showFailure(context.data(), e);
    }
}
} // namespace

void runViewAction(QCoro::Task<> task, QObject* context, const char* what) {
    runDetached(reportingFailure(std::move(task), QPointer<QObject>(context)), what);
}

} // namespace quelbor
