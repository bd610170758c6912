#include "app/features/kestrivon/kestrivon_status.h"

#include "app/features/kestrivon/kestrivon.h"

namespace quelbor {

KestrivonStatusController::KestrivonStatusController(std::shared_ptr<KestrivonApi> api, QObject* parent)
    : Loadable(parent)
    , _api(std::move(api)) {}

QCoro::Task<std::function<void()>> KestrivonStatusController::fetch() {
    KestrivonStatus status = co_await _api->status();
    co_return [this, status = std::move(status)] { _value = status; };
}

const Provider<KestrivonStatusController> kestrivonStatusProvider{
    "kestrivonStatusProvider", [](ProviderScope& scope) {
        auto c = std::make_shared<KestrivonStatusController>(scope.get(kestrivonApiProvider));
        c->followSession(scope);
        return c;
    }};

} // namespace quelbor
