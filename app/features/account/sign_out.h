#pragma once
// The one sign-out: Windows' DNS restored and the device forgotten first, then
// the refresh token revoked (its failures ignored), then the session forgotten.

#include "app/core/provider.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

class QJSEngine;
class QQmlEngine;

namespace quelbor {

class SessionSignal;

// Completes when signed out; a failure of the DNS shutdown ends it early and
// reaches the caller (the tokens are kept, so nothing is left half-done).
QCoro::Task<> performSignOut(ProviderScope& scope);

// The sign-out card: busy while signing out; a failure stops it and is shown.
class SignOutController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AccountSignOut)
    QML_SINGLETON
    Q_PROPERTY(bool signingOut READ signingOut NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
public:
    static SignOutController* create(QQmlEngine* engine, QJSEngine*);
    static inline const QString confirmTitle = QStringLiteral("خروج از حساب");

    explicit SignOutController(ProviderScope& scope)
        : _scope(scope) {}

    bool signingOut() const { return _signingOut; }
    QString error() const { return _error; }

    QCoro::Task<> signOut();
    Q_INVOKABLE void confirmed();

signals:
    void changed();

private:
    ProviderScope& _scope;
    bool _signingOut = false;
    QString _error;
};

extern const Provider<SignOutController> signOutProvider;

// When the service refuses the session, the connection ends as a sign-out ends
// it (endConnection: the engine's shutdownForSignOut): Windows' DNS put back,
// or held with its notice when the restore is declined, and the device's
// resolver forgotten. A refusal while one end runs is served by a second end.
class LostSessionEnd : public QObject {
    Q_OBJECT
public:
    LostSessionEnd(std::shared_ptr<SessionSignal> signal, std::function<QCoro::Task<>()> endConnection);

    bool ending() const { return _ending; }

signals:
    void ended();

private:
    QCoro::Task<> _end();

    std::shared_ptr<SessionSignal> _signal;
    std::function<QCoro::Task<>()> _endConnection;
    bool _ending = false;
    bool _again = false;
};

// Built at start and kept for the run (the root view watches it).
extern const Provider<LostSessionEnd> lostSessionEndProvider;

} // namespace quelbor
