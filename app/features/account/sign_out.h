#pragma once
// The one sign-out: Windows' DNS restored and the device forgotten first, then
// the refresh token revoked (its failures ignored), then the session forgotten.

#include "app/core/provider.h"

#include <QCoro/QCoroTask>
#include <QObject>

namespace quelbor {

// Completes when signed out; a failure of the DNS shutdown ends it early and
// reaches the caller (the tokens are kept, so nothing is left half-done).
QCoro::Task<> performSignOut(ProviderScope& scope);

// The sign-out card: busy while signing out; a failure stops it and is shown.
class SignOutController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool signingOut READ signingOut NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
public:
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

} // namespace quelbor
