#pragma once
// Development builds: a one-press sign-in to the development service's demo
// account, until the real sign-in screen exists.

#include "app/core/provider.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

namespace quelbor {

class ApiClient;
class SessionController;

class DevSignIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool available READ available CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
public:
    DevSignIn(std::shared_ptr<ApiClient> api, std::shared_ptr<SessionController> session,
              QObject* parent = nullptr);

    static bool available();
    bool busy() const { return _busy; }
    QString error() const { return _error; }

    // The button: does nothing unless the build offers the demo account.
    Q_INVOKABLE void signIn();
    // Signs in through the service and hands the pair to the session.
    QCoro::Task<> run();

signals:
    void changed();

private:
    std::shared_ptr<ApiClient> _api;
    std::shared_ptr<SessionController> _session;
    bool _busy = false;
    QString _error;
};

extern const Provider<DevSignIn> devSignInProvider;

} // namespace quelbor
