#pragma once
// A provider scope as main builds it, over in-memory stores and a given service.

#include "app/core/app_bootstrap.h"
#include "app/core/provider.h"
#include "app/core/qml_scope.h"
#include "app/core/shared_preferences.h"
#include "app/features/gate/gate_controller.h"
#include "app/features/gate/redirect_inputs.h"
#include "app/net/api_client.h"
#include "app/net/secure_store.h"
#include "app/net/session.h"
#include "app/net/token_store.h"

#include <QJsonObject>

#include <memory>

namespace quelbor::test {

inline std::shared_ptr<ApiClient> clientAt(const QString& baseUrl, std::shared_ptr<TokenStore> tokens) {
    ApiClientSettings s;
    s.baseUrl = baseUrl;
    return ApiClient::create("1.0.0+1", "direct", {}, std::move(tokens), s);
}

// `gate`: the status the gate reads (none: the client at `baseUrl` is asked).
inline std::unique_ptr<ProviderScope> appScope(std::shared_ptr<SharedPreferences> prefs,
                                               const QString& baseUrl,
                                               std::optional<QJsonObject> gate = std::nullopt) {
    auto scope = std::make_unique<ProviderScope>();
    auto secure = std::make_shared<InMemorySecureStore>();
    auto tokens = std::make_shared<TokenStore>(secure);
    auto client = clientAt(baseUrl, tokens);
    scope->overrideWithValue(bootstrapProvider, std::make_shared<AppBootstrap>(
                                                    AppBootstrap{prefs, tokens, client, secure, "1.0.0+1"}));
    scope->overrideWithValue(apiClientProvider, client);
    scope->overrideWithValue(tokenStoreProvider, tokens);
    scope->overrideWithValue(sessionSignalProvider, std::make_shared<SessionSignal>());
    if (gate) {
        const QJsonObject answer = *gate;
        scope->overrideWith<GateController>(gateProvider, [answer](ProviderScope&) {
            return std::make_shared<GateController>(
                [answer]() -> QCoro::Task<QJsonObject> { co_return answer; });
        });
    }
    installRedirectInputs(*scope);
    return scope;
}

} // namespace quelbor::test
