#pragma once
// The service's gate: asked once at start and again on every resume or press of
// the maintenance screen's button. Until the first answer the state is absent
// (the router holds the splash); a service that cannot be asked opens the gate.

#include "app/core/app_status.h"
#include "app/core/provider.h"
#include "app/net/api_client.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>

#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace quelbor {

class GateController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Gate)
    QML_SINGLETON
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool maintenance READ maintenance NOTIFY changed)
    Q_PROPERTY(bool blocked READ blocked NOTIFY changed)
    Q_PROPERTY(bool forceUpdate READ forceUpdate NOTIFY changed)
public:
    static GateController* create(QQmlEngine* engine, QJSEngine*);
    using Fetch = std::function<QCoro::Task<QJsonObject>()>;
    using Delay =
        std::function<std::optional<std::chrono::milliseconds>(int retry, std::exception_ptr error)>;

    // Starts the first fetch at once.
    explicit GateController(Fetch fetch, Delay retryDelay = {}, QObject* parent = nullptr);
    ~GateController() override;
    // `retryDelay` empty: the service client's rule.
    static std::shared_ptr<GateController> overClient(std::shared_ptr<ApiClient> client,
                                                      Delay retryDelay = {});

    const std::optional<AppStatus>& state() const { return _state; }
    // The status that the screens show: the open gate while nothing is known.
    AppStatus statusOrOpen() const { return _state.value_or(AppStatus::open()); }
    bool loaded() const { return _state.has_value(); }
    bool maintenance() const { return statusOrOpen().maintenance; }
    bool blocked() const { return statusOrOpen().blocked; }
    bool forceUpdate() const { return statusOrOpen().forceUpdate; }

    // Fetches again and replaces the status; readers keep the old one meanwhile.
    QCoro::Task<> recheck();
    Q_INVOKABLE void recheckDetached();

signals:
    void changed();

private:
    QCoro::Task<AppStatus> fetchStatus();
    QCoro::Task<> first();
    void setState(AppStatus status);

    Fetch _fetch;
    Delay _retryDelay;
    std::optional<AppStatus> _state;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

inline const Provider<GateController> gateProvider{"gateProvider", [](ProviderScope& scope) {
                                                       return GateController::overClient(
                                                           scope.get(apiClientProvider), scope.retryRule());
                                                   }};

} // namespace quelbor
