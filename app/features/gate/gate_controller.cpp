#include "app/features/gate/gate_controller.h"

#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/core/retrying.h"
#include "app/net/api_exception.h"
#include "app/net/api_retry.h"

#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QTimer>

namespace quelbor {

GateController::GateController(Fetch fetch, Delay retryDelay, QObject* parent)
    : QObject(parent)
    , _fetch(std::move(fetch))
    , _retryDelay(retryDelay ? std::move(retryDelay) : Delay(apiRetry)) {
    runDetached(first(), "gate");
}

GateController::~GateController() {
    *_alive = false;
}

std::shared_ptr<GateController> GateController::overClient(std::shared_ptr<ApiClient> client,
                                                           Delay retryDelay) {
    return std::make_shared<GateController>(
        [client]() -> QCoro::Task<QJsonObject> {
            co_return co_await client->get(QStringLiteral("/api/public/app/status"));
        },
        std::move(retryDelay));
}

QCoro::Task<AppStatus> GateController::fetchStatus() {
    auto alive = _alive;
    // A service error lets the user in at once; other errors go by the rule.
    auto rule = [delay = _retryDelay,
                 alive](int retry, std::exception_ptr error) -> std::optional<std::chrono::milliseconds> {
        try {
            std::rethrow_exception(error);
        } catch (const ApiException&) {
            return std::nullopt;
        } catch (...) {
        }
        return *alive ? delay(retry, error) : std::nullopt;
    };
    try {
        co_return AppStatus::fromJson(co_await loadWithRetry<QJsonObject>(rule, _fetch));
    } catch (const ApiException& e) {
        // No answer, a failure status or an unreadable answer: let the user in.
        qDebug().noquote() << "gate: status not read -" << e.toString();
    } catch (...) {
        // Retries are spent: an error must not hold the user on the splash for good.
        qDebug().noquote() << "gate: status failed, opening the gate";
    }
    co_return AppStatus::open();
}

QCoro::Task<> GateController::first() {
    auto alive = _alive;
    const AppStatus status = co_await fetchStatus();
    if (*alive && !_state)
        setState(status);
}

QCoro::Task<> GateController::recheck() {
    auto alive = _alive;
    const AppStatus status = co_await fetchStatus();
    if (*alive)
        setState(status);
}

void GateController::recheckDetached() {
    runDetached(recheck(), "gate recheck");
}

void GateController::setState(AppStatus status) {
    const bool same = _state == status;
    _state = status;
    if (!same)
        emit changed();
}

GateController* GateController::create(QQmlEngine* engine, QJSEngine*) {
    return singletonFromScope(engine, gateProvider);
}

} // namespace quelbor
